#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gpu/RenderMachineGL.h"
#include "render/IRenderMachine.h"
#include "scene/RenderSetup.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

class CastingThreadGL;

/// The hardware kind of the machine factory: what one rendering needs (data set, camera,
/// background, settings, progress, cancel), cast by the program's one RenderMachineGL on its
/// casting thread (CastingThreadGL). render() waits for the casting on the caller's thread and
/// then ends the rendering there as the software machine does: the progress window closed, the
/// frame handed to the canvas, the GUI handler started.
class HardwareMachineGL final : public Interfaces::IRenderMachine {
 public:
  using VolumeData = Volume::DataStructures::VolumeData;
  using MachineSettings = SWVolumeRenderer::RenderSetup::MachineSettings;

  HardwareMachineGL(std::weak_ptr<CastingThreadGL> n_Thread, std::shared_ptr<VolumeData> n_Data,
                    std::shared_ptr<ImagePlaneType> n_Plane, Tools::Color n_BackColor,
                    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas, const MachineSettings& n_Settings);

  //! @{ \name what it renders
  const std::shared_ptr<ImagePlaneType>& ImagePlane() const override { return m_Plane; }
  void ImagePlane(std::shared_ptr<ImagePlaneType> n_Plane) override { m_Plane = std::move(n_Plane); }
  const std::shared_ptr<VolumeData>& Data() const override { return m_Data; }
  double samplingDistance() const override { return m_Settings.SamplingDistance; }
  bool importanceDriven() const override {
    return m_Settings.TwoLevelRendering && m_Settings.ImportanceDrivenRendering;
  }
  void BackColor(Tools::Color n_Color) { m_BackColor = n_Color; }
  //! @}

  //! @{ \name where the picture goes, progress and cancel
  void setOpenGLCanvas(std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas) override {
    m_Canvas = std::move(n_Canvas);
  }
  void setProgressWin(std::shared_ptr<Interfaces::IProgressWin> n_ProgressWin) override {
    m_ProgressWin = std::move(n_ProgressWin);
  }
  void setGUIHandler(Interfaces::GUIHandler n_GUIHandler) override { m_GUIHandler = std::move(n_GUIHandler); }
  void setCancelCheck(std::function<bool()> n_Cancelled) override { m_CancelCheck = std::move(n_Cancelled); }
  //! @}

  //! @{ \name how: the card casts with its own shortcuts (OptionsGL), each exact
  void setThreadCount(int) override {}
  int threadCount() const override { return 1; }
  void setCastingOptions(const SWVolumeRenderer::CastingOptions&) override {}
  void setEmptySpaceSkipping(bool n_On) override { m_Options.emptyBricks = n_On; }
  /// Only the whole frame: a share of the rows throws Pramo::Error when the rendering starts.
  void setRowSelection(std::vector<RowRange> n_Rows) override { m_RowSelection = std::move(n_Rows); }
  void setRowObserver(std::function<void(bool)>) override {}
  void setExchange(Exchange n_Exchange) override { m_Exchange = std::move(n_Exchange); }
  void setOptions(const RenderMachineGL::OptionsGL& n_Options) { m_Options = n_Options; }
  const RenderMachineGL::OptionsGL& options() const { return m_Options; }
  //! @}

  /// Casts on the casting thread, waits, then ends the rendering on this thread. Throws
  /// Pramo::Error when the hardware renderer has stopped, cannot make its context, or is given a
  /// share of the rows or a job's exchange.
  void render() override;
  const std::shared_ptr<Interfaces::FrameBuffer>& getFrameBuffer() const override { return m_FrameBuffer; }

  //! @{ \name statistics of the last rendering
  uint64_t samplesVisited() const override { return 0; }
  uint64_t samplesShaded() const override { return 0; }
  double footprintMilliseconds() const override { return m_FootprintMilliseconds; }
  double castMilliseconds() const override { return m_CastMilliseconds; }
  double skippingMilliseconds() const override { return 0.0; }
  size_t skippingMemoryBytes() const override { return 0; }
  /// Time spent uploading (grid, tables) in the last rendering; 0 when nothing changed.
  double uploadMilliseconds() const { return m_UploadMilliseconds; }
  /// The context's version and renderer (empty before the first rendering).
  const std::string& contextDescription() const { return m_ContextDescription; }
  //! @}

 private:
  std::weak_ptr<CastingThreadGL> m_Thread;
  std::shared_ptr<VolumeData> m_Data;
  std::shared_ptr<ImagePlaneType> m_Plane;
  Tools::Color m_BackColor;
  std::shared_ptr<Interfaces::IOpenGLCanvas> m_Canvas;
  std::shared_ptr<Interfaces::IProgressWin> m_ProgressWin;
  Interfaces::GUIHandler m_GUIHandler;
  std::function<bool()> m_CancelCheck;
  std::vector<RowRange> m_RowSelection;
  Exchange m_Exchange;
  MachineSettings m_Settings;
  RenderMachineGL::OptionsGL m_Options;
  std::shared_ptr<Interfaces::FrameBuffer> m_FrameBuffer;
  double m_CastMilliseconds = 0.0;
  double m_FootprintMilliseconds = 0.0;
  double m_UploadMilliseconds = 0.0;
  std::string m_ContextDescription;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
