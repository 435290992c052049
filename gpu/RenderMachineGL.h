#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ClipRegion.h"
#include "math/Color.h"
#include "ports/Ports.h"
#include "render/IRenderMachine.h"
#include "volume/VolumeData.h"

class QOpenGLShaderProgram;

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Footprint;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

class OffscreenContextGL;
struct ResourcesGL;

/// Renders the image of the software machine on the graphics card: a GLSL ray caster, one fragment per
/// ray, in OpenGL 3.3 core through Qt's OpenGL classes (headless on the surfaceless platform of
/// SurfacelessPlatformGL). It takes what the software machine takes (the data set with its objects'
/// pipelines, whose shading models carry the view and light, the image plane, the background, the
/// settings and the data set's importance model) and follows its casting loops in their order;
/// the frame buffer has the software machine's layout. Where its pictures differ (single
/// precision, the footprint's depths) is said in docs/DEVELOPING.md.
///
/// The machine owns its context and textures and keeps them from one casting to the next, so that
/// a machine kept for a session uploads the grid once per data set and the tables once per
/// pipeline change. Its context belongs to the thread that cast first; a casting on another
/// thread builds a new one.
class RenderMachineGL final : public Interfaces::IRenderMachine {
 public:
  using VolumeData = Volume::DataStructures::VolumeData;
  using ImagePlaneType = RenderPrimitives::ImagePlane;
  using Footprint = RenderPrimitives::Footprint;
  using FrameBuffer = Interfaces::FrameBuffer;

  /// Whether an OpenGL 3.3 core context can be made here, and if not why not.
  struct Availability {
    bool Available = false;
    /// Why not, for a tool tip ("OpenGL 3.3 core is not available: the driver offers OpenGL 3.1").
    std::string Reason;
    /// The context's version and renderer when available.
    std::string Description;
  };
  /// Tries to make a context on the calling thread (and drops it again).
  static Availability availability();

  /// The shortcuts of the casting, each exact: the picture is the same with any of them.
  struct OptionsGL {
    /// Bricks whose densities every pipeline that can read them classifies as transparent are
    /// passed over; in the footprint pass, bricks holding only objects the ray has met.
    bool emptyBricks = true;
    /// A Phong DVR ray ends once nothing left can change a byte of its pixel.
    bool settledPixels = true;
    /// Rows drawn between two progress steps (a band of the frame).
    int bandRows = 64;
    /// Trilinear densities and gradients read through the texture units' filtering (one read
    /// instead of eight, with the hardware's own weights: not the software's picture, see
    /// docs/DEVELOPING.md). Off by default.
    bool filteredReads = false;
  };

  RenderMachineGL(std::shared_ptr<VolumeData> n_Dataset, std::shared_ptr<ImagePlaneType> n_ImagePlane,
                  Tools::Color n_BackColor, std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas);
  ~RenderMachineGL() override;
  RenderMachineGL(const RenderMachineGL&) = delete;
  RenderMachineGL& operator=(const RenderMachineGL&) = delete;

  //! @{ \name IRenderMachine properties (each setter stores its value and nothing else)
  void TwoLevelRendering(bool n_Value) { m_IsTwoLevel = n_Value; }
  void ImportanceDrivenRendering(bool n_Value) { m_IsImportance = n_Value; }
  void SampingDistance(double n_Value) { m_SamplingDistance = n_Value; }
  void OpacityThreshold(double n_Value) { m_ThresholdOpacity = n_Value; }
  void GradientThreshold(double n_Value) { m_ThresholdGradient = n_Value; }
  void GradientEstimationMode(int8_t n_Mode) { m_GradientEstimationMode = n_Mode; }
  void DensityInterpolationMode(int8_t n_Mode) { m_DensityInterpolationMode = n_Mode; }
  void GradientInterpolationMode(int8_t n_Mode) { m_GradientInterpolationMode = n_Mode; }
  void VoxelIDInterpolationMode(int8_t n_Mode) { m_VoxelIDInterpolationMode = n_Mode; }
  /// The crop box, clip planes and kept-whole objects, tested per position in single precision.
  void Clipping(const SWVolumeRenderer::ClipRegion& n_Region) { m_Clipping = n_Region; }
  void ImagePlane(std::shared_ptr<ImagePlaneType> n_ImagePlane) override {
    m_ImagePlane = std::move(n_ImagePlane);
  }
  const std::shared_ptr<ImagePlaneType>& ImagePlane() const override { return m_ImagePlane; }
  void Data(std::shared_ptr<VolumeData> n_Data) { m_DataSet = std::move(n_Data); }
  const std::shared_ptr<VolumeData>& Data() const override { return m_DataSet; }
  void BackColor(Tools::Color n_Color) { m_BackColor = n_Color; }
  double samplingDistance() const override { return m_SamplingDistance; }
  bool importanceDriven() const override { return m_IsTwoLevel && m_IsImportance; }
  //! @}

  void setOpenGLCanvas(std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas) override {
    m_Canvas = std::move(n_Canvas);
  }
  void setProgressWin(std::shared_ptr<Interfaces::IProgressWin> n_ProgressWin) override {
    m_ProgressWin = std::move(n_ProgressWin);
  }
  void setGUIHandler(Interfaces::GUIHandler n_GUIHandler) override { m_GUIHandler = std::move(n_GUIHandler); }
  /// A cancel request without a progress window (null for none), asked between bands.
  void setCancelCheck(std::function<bool()> n_Cancelled) override { m_CancelCheck = std::move(n_Cancelled); }
  //! @{ \name the seam's switches of the software machine: the card casts on its own
  void setThreadCount(int) override {}
  int threadCount() const override { return 1; }
  void setCastingOptions(const SWVolumeRenderer::CastingOptions&) override {}
  void setEmptySpaceSkipping(bool n_On) override { m_Options.emptyBricks = n_On; }
  /// Only the whole frame: a share of the rows throws Pramo::Error when the rendering starts.
  void setRowSelection(std::vector<RowRange> n_Rows) override { m_RowSelection = std::move(n_Rows); }
  void setRowObserver(std::function<void(bool)>) override {}
  void setExchange(Exchange n_Exchange) override { m_Exchange = std::move(n_Exchange); }
  //! @}
  void setOptions(const OptionsGL& n_Options) { m_Options = n_Options; }
  const OptionsGL& options() const { return m_Options; }

  /// The image (3·R·R bytes, first row nearest the plane's LBottom corner); null after a cancelled
  /// casting. R is the plane's resolution when the casting ran.
  const std::shared_ptr<FrameBuffer>& getFrameBuffer() const override { return m_FrameBuffer; }

  /// One complete rendering: dispatch as the software machine, then closing the progress window,
  /// handing the image to the canvas and starting the GUI handler. Throws Pramo::Error when no
  /// OpenGL 3.3 context can be made or a pipeline has models the shaders do not know.
  void start_Raycasting();
  void do_NormalRayCasting();
  void do_TwoLevelRayCasting();
  /// The footprint of every ray, walked on the card; null when the user cancelled.
  std::shared_ptr<Footprint> generateFootprint();
  void do_ImportanceDrivenRayCasting(std::shared_ptr<Footprint> n_Footprint);
  /// The seam's one call: start_Raycasting (refused for a share of the rows or a job's exchange).
  void render() override;

  //! @{ \name statistics of the last casting
  double castMilliseconds() const override { return m_CastMilliseconds; }
  double footprintMilliseconds() const override { return m_FootprintMilliseconds; }
  uint64_t samplesVisited() const override { return 0; }
  uint64_t samplesShaded() const override { return 0; }
  double skippingMilliseconds() const override { return 0.0; }
  size_t skippingMemoryBytes() const override { return 0; }
  /// Time spent uploading (grid, tables) in the last casting; 0 when nothing changed.
  double uploadMilliseconds() const { return m_UploadMilliseconds; }
  /// The context's version and renderer (empty before the first casting).
  const std::string& contextDescription() const { return m_ContextDescription; }
  //! @}

 private:
  enum class Pass { Normal = 0, TwoLevel = 1, Importance = 2, Footprint = 3 };
  struct Geometry;

  void ensureContext();
  void releaseContext();
  void upload();
  void geometry(Geometry& n_Geometry) const;
  /// Draws the pass band by band into the bound frame buffer object; false when cancelled.
  bool drawBands(Pass n_Pass, const Geometry& n_Geometry, bool n_ImportancePass);
  void setUniforms(Pass n_Pass, const Geometry& n_Geometry);
  void setClipUniforms(QOpenGLShaderProgram& n_Program);
  bool castPass(Pass n_Pass);
  void writeFrame(const Geometry& n_Geometry);
  void leaveViewDirection(const Geometry& n_Geometry);

  std::shared_ptr<VolumeData> m_DataSet;
  std::shared_ptr<ImagePlaneType> m_ImagePlane;
  Tools::Color m_BackColor;
  std::shared_ptr<Interfaces::IOpenGLCanvas> m_Canvas;
  std::shared_ptr<Interfaces::IProgressWin> m_ProgressWin;
  Interfaces::GUIHandler m_GUIHandler;
  std::function<bool()> m_CancelCheck;
  std::vector<RowRange> m_RowSelection;
  Exchange m_Exchange;
  bool m_IsTwoLevel = false;
  bool m_IsImportance = false;
  int8_t m_GradientEstimationMode = 0;
  int8_t m_DensityInterpolationMode = 1;
  int8_t m_GradientInterpolationMode = 1;
  int8_t m_VoxelIDInterpolationMode = 0;
  double m_SamplingDistance = 1.0;
  double m_ThresholdOpacity = 1.0;
  double m_ThresholdGradient = 0.01;
  SWVolumeRenderer::ClipRegion m_Clipping;
  std::shared_ptr<FrameBuffer> m_FrameBuffer;
  OptionsGL m_Options;

  std::unique_ptr<OffscreenContextGL> m_Context;
  std::unique_ptr<ResourcesGL> m_Resources;
  std::thread::id m_ContextThread;
  std::string m_ContextDescription;
  double m_CastMilliseconds = 0.0;
  double m_FootprintMilliseconds = 0.0;
  double m_UploadMilliseconds = 0.0;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
