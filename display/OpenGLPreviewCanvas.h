#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/ClearCanvasGL.h"
#include "display/DrawModelGLSW.h"
#include "display/OpenGLPanel.h"
#include "engine/ImagePlane.h"
#include "math/Color.h"
#include "models/Light.h"
#include "ports/Ports.h"
#include "render/WorkerThread.h"
#include "scene/Scene.h"
#include "volume/VolumeData.h"

class QAction;
class QToolButton;

namespace Pramo {

/// The small tool window that renders a quick preview of the current scene: the main window's
/// data set, pipelines, camera and light as they are when the preview starts, on a copy of the
/// camera at 100 rays per side, with fixed fast settings, on a worker of its own. Everything but
/// drawImage() belongs to the user-interface thread.
class OpenGLPreviewCanvas : public QWidget, public Interfaces::IOpenGLCanvas {
  Q_OBJECT

 public:
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;
  using Light = VolumeRenderer::RenderPrimitives::Light;
  using VolumeData = Volume::DataStructures::VolumeData;
  using Color = Tools::Color;
  /// Makes the progress window of a preview rendering (title, description).
  using ProgressFactory =
      std::function<std::shared_ptr<Interfaces::IProgressWin>(const std::string&, const std::string&)>;

  static constexpr uint8_t NODATALOADED = 0;
  static constexpr uint8_t READY = 1;
  static constexpr uint8_t RENDERING = 2;
  static constexpr int PANELSIZE = 200;

  OpenGLPreviewCanvas(int n_X, int n_Y, const Color& n_CanvasBackColor, float n_OpacityThreshold,
                      float n_GradientThreshold, QWidget* n_ParentForm);
  OpenGLPreviewCanvas(int n_X, int n_Y, const Color& n_CanvasBackColor, std::shared_ptr<VolumeData> n_Dataset,
                      float n_OpacityThreshold, float n_GradientThreshold, QWidget* n_ParentForm);
  ~OpenGLPreviewCanvas() override;

  //! @{ \name properties the main window sets
  void OriginalImagePlane(std::shared_ptr<ImagePlane> n_Plane) { m_OriginalImagePlane = std::move(n_Plane); }
  const std::shared_ptr<ImagePlane>& OriginalImagePlane() const { return m_OriginalImagePlane; }
  void LightModel(std::shared_ptr<Light> n_Light) { m_LightModel = std::move(n_Light); }
  void CanvasBackColor(const Color& n_Color);
  /// NODATALOADED drops the data set as well; a running preview keeps RENDERING until it ends.
  void SystemStatus(uint8_t n_Status);
  uint8_t SystemStatus() const { return m_Status; }
  void TwoLevelRendering(bool n_Value) { m_TwoLevelRendering = n_Value; }
  bool TwoLevelRendering() const { return m_TwoLevelRendering; }
  void Pramo(bool n_Value) { m_Pramo = n_Value; }
  bool Pramo() const { return m_Pramo; }
  void Dataset(std::shared_ptr<VolumeData> n_Dataset) { m_Dataset = std::move(n_Dataset); }
  const std::shared_ptr<VolumeData>& Dataset() const { return m_Dataset; }
  /// The machine that renders the preview (the main window's renderer type).
  void MachineKind(Scenes::Scene::Machine n_Kind) { m_MachineKind = n_Kind; }
  Scenes::Scene::Machine MachineKind() const { return m_MachineKind; }
  void OpacityThreshold(float n_Value) { m_OpacityThreshold = n_Value; }
  float OpacityThreshold() const { return m_OpacityThreshold; }
  void GradientThreshold(float n_Value) { m_GradientThreshold = n_Value; }
  float GradientThreshold() const { return m_GradientThreshold; }
  /// The main window's menu item and tool bar item that carry a check mark while this is open.
  void setControlSubItem(QAction* n_Item) { m_SubItem_PreviewCanvas = n_Item; }
  void setControlTbSubItem(QAction* n_Item) { m_TbSubItem_PreviewCanvas = n_Item; }
  void setProgressWinFactory(ProgressFactory n_Factory) { m_ProgressFactory = std::move(n_Factory); }
  /// Asked before a preview starts; false refuses it (the guard tells the user why).
  void setStartGuard(std::function<bool()> n_Guard) { m_StartGuard = std::move(n_Guard); }
  //! @}

  void clearCanvas();
  /// Shows a frame buffer while a preview runs; ignored otherwise. May be called from the
  /// preview's worker: it takes effect on the window's thread, in the order issued.
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FrameBuffer) override;
  void startRenderingProcess();
  /// The end of a preview rendering: READY, the preview camera dropped, default cursors.
  void setReadyStatus();

  /// A preview rendering runs (its worker has not ended).
  bool isRendering() const { return m_Worker.running() || m_Status == RENDERING; }
  /// Cancels a running preview and waits for its worker.
  void cancelAndWait();

  Tools::OpenGLTools::OpenGLPanel* panel() const { return panGL_Preview; }
  const std::shared_ptr<Tools::OpenGLTools::DrawModelGLSW>& DrawModel() const { return m_DrawModel; }

  Tools::OpenGLTools::OpenGLPanel* panGL_Preview;
  QToolButton* but_Render;
  QToolButton* but_Clear;

 signals:
  /// A preview rendering started or ended (after its worker has returned).
  void renderingStarted();
  void renderingFinished();

 protected:
  void closeEvent(QCloseEvent* n_Event) override;
  void enterEvent(QEnterEvent* n_Event) override;

 private:
  void build(int n_X, int n_Y);
  void showImage(const std::shared_ptr<Interfaces::FrameBuffer>& n_FrameBuffer, uint64_t n_Operation);
  void finishRendering(uint64_t n_Operation);
  void updateCursor();

  QPointer<OpenGLPreviewCanvas> m_Self;
  std::shared_ptr<Light> m_LightModel;
  std::shared_ptr<ImagePlane> m_OriginalImagePlane;
  std::shared_ptr<ImagePlane> m_PreviewImagePlane;
  std::shared_ptr<Tools::OpenGLTools::ClearCanvasGL> m_ClearCanvas;
  std::shared_ptr<Tools::OpenGLTools::DrawModelGLSW> m_DrawModel;
  Color m_CanvasBackColor;
  std::shared_ptr<VolumeData> m_Dataset;
  bool m_TwoLevelRendering = false;
  bool m_Pramo = false;
  Scenes::Scene::Machine m_MachineKind = Scenes::Scene::Machine::Software;
  float m_OpacityThreshold = 1.0f;
  float m_GradientThreshold = 0.01f;
  QPointer<QAction> m_SubItem_PreviewCanvas;
  QPointer<QAction> m_TbSubItem_PreviewCanvas;
  QPointer<QWidget> m_ParentForm;
  uint8_t m_Status = NODATALOADED;
  ProgressFactory m_ProgressFactory;
  std::function<bool()> m_StartGuard;
  std::shared_ptr<Interfaces::IProgressWin> m_ProgressWin;
  uint64_t m_Operation = 0;
  bool m_CloseWhenEnded = false;
  VolumeRenderer::SWVolumeRenderer::WorkerThread m_Worker{"PreviewRenderer"};
};

}  // namespace Pramo
