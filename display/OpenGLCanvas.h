#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "display/ClearCanvasGL.h"
#include "display/DrawModelGLSW.h"
#include "display/LightObjectGL.h"
#include "display/OpenGLPanel.h"
#include "display/ProxyObjectGL.h"
#include "engine/ImagePlane.h"
#include "math/ArcBall.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "models/Light.h"
#include "ports/Ports.h"

class QLabel;
class QScrollArea;

namespace Pramo {

/// The borderless child window that shows the rendered image, or the proxy cube with the light
/// arrow, and in which the user turns the view (left drag), the light (right drag), zooms (wheel)
/// and resets (double click). Every interaction changes in step the picture, the shared image
/// plane or light, and the direction read-outs. The mouse acts only in status READY. Everything
/// but drawImage() belongs to the user-interface thread.
class OpenGLCanvas : public QWidget, public Interfaces::IOpenGLCanvas {
  Q_OBJECT

 public:
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;
  using Light = VolumeRenderer::RenderPrimitives::Light;
  using DrawModelGLSW = Tools::OpenGLTools::DrawModelGLSW;
  using ProxyObjectGL = Tools::OpenGLTools::ProxyObjectGL;
  using LightObjectGL = Tools::OpenGLTools::LightObjectGL;
  using ClearCanvasGL = Tools::OpenGLTools::ClearCanvasGL;
  using OpenGLPanel = Tools::OpenGLTools::OpenGLPanel;
  using Matrix4 = Tools::Matrix4;
  using Color = Tools::Color;
  /// Receives the text of a direction read-out (a status-bar panel of the main window).
  using StatusPanel = std::function<void(const QString&)>;

  static constexpr uint8_t NODATALOADED = 0;
  static constexpr uint8_t READY = 1;
  static constexpr uint8_t RENDERING = 2;

  /// n_LoactionX/Y: the panel's position in the window; n_Width/n_Heigth: the window's size;
  /// n_CanvasWidth/Height: the panel's size.
  OpenGLCanvas(int n_LoactionX, int n_LocationY, int n_Width, int n_Heigth, int n_CanvasWidth,
               int n_CanvasHeight, const Color& n_CanvasBackColor, QWidget* n_Parent = nullptr);
  ~OpenGLCanvas() override;

  /// Shows a frame buffer. May be called from the render worker: the call is carried to the
  /// window's thread and takes effect there in the order issued. The texture takes the size of
  /// the buffer (3·R·R bytes); a buffer of another length is ignored.
  void drawImage(std::shared_ptr<Interfaces::FrameBuffer> n_FramBuffer) override;

  void drawProxy();
  void drawLightArrow();
  void clearCanvas();

  void resetViewPointPosition();
  void resetLightDirection();
  /// Forgets every rotation the canvas accumulated: its matrices, the proxy's transformation and
  /// the base rotations of both lights and the arrow. Used when the window's camera is replaced
  /// by a standard view.
  void resetTransformations();

  /// While on, a left drag shows no proxy cube: each step reports the rotation the drag has
  /// reached (n_Handler), and mouse-up commits it as usual and reports that (n_Commit).
  void setLiveRendering(bool n_On) { m_LiveRendering = n_On; }
  bool isLiveRendering() const { return m_LiveRendering; }
  void setViewDragHandler(std::function<void(const Matrix4&)> n_Handler) {
    m_ViewDragHandler = std::move(n_Handler);
  }
  void setViewCommitHandler(std::function<void()> n_Handler) { m_ViewCommitHandler = std::move(n_Handler); }
  /// With live rendering, called after a zoom step of the wheel (the camera took it) in place of
  /// drawing the proxy.
  void setViewZoomHandler(std::function<void()> n_Handler) { m_ViewZoomHandler = std::move(n_Handler); }
  /// Mode of the proxy light and the arrow (ABSOLUTELIGHTVIEW 0, RELATIVLIGHTVIEW 1).
  void setLightViewMode(uint8_t n_Mode);

  void set_Size(int n_Width, int n_Height);
  void set_OpenGLCanvasSize(int n_Width, int n_Height);

  const std::shared_ptr<ImagePlane>& ImagePlaneModel() const { return m_ImagePlane; }
  void ImagePlaneModel(std::shared_ptr<ImagePlane> n_ImagePlane);
  const std::shared_ptr<DrawModelGLSW>& DrawModel() const { return m_DrawModel; }
  void DrawModel(std::shared_ptr<DrawModelGLSW> n_DrawModel) { m_DrawModel = std::move(n_DrawModel); }
  const std::shared_ptr<ProxyObjectGL>& ProxyObject() const { return m_ProxyObject; }
  void ProxyObject(std::shared_ptr<ProxyObjectGL> n_ProxyObject) { m_ProxyObject = std::move(n_ProxyObject); }
  /// The main light (shared); the canvas keeps its own copy for the proxy and the arrow.
  void LightModel(std::shared_ptr<Light> n_Light);
  void SystemStatus(uint8_t n_Status) { m_Status = n_Status; }
  uint8_t SystemStatus() const { return m_Status; }
  void CanvasBackColor(const Color& n_Color);

  void setLightDirectionPanel(StatusPanel n_Panel) { m_LightDirectionPanel = std::move(n_Panel); }
  void setViewDirectionPanel(StatusPanel n_Panel) { m_ViewDirectionPanel = std::move(n_Panel); }
  void setLightDirectionPanel(QLabel* n_Label);
  void setViewDirectionPanel(QLabel* n_Label);

  void setProxyObjectTransMatrix(const Matrix4& n_Matrix);
  OpenGLPanel* getCanvas() const { return m_OpenGLPanel; }
  /// The window scrolls automatically: scroll bars appear while the panel reaches beyond it.
  QScrollArea* getScrollArea() const { return m_ScrollArea; }

  // Factories: each replaces the previous object and passes on the background colour.
  void createProxyObjectGL(int32_t n_CanvasLength, const std::array<float, 3>& n_RelLength,
                           const std::optional<Matrix4>& n_TransMatrix = std::nullopt);
  void createLightObjectGL(int16_t n_CanvasLength, std::shared_ptr<Light> n_Light,
                           const std::optional<Matrix4>& n_DefaultRotation = std::nullopt);
  void createDrawModelGLSW(int16_t n_Width, int16_t n_Height, int16_t n_Resolution);

  // Used by the tool bar's rotations and zoom, which change the image plane and main light themselves.
  /// proxy matrix = proxy matrix × M.
  void modifyProxyObjectTransMatrix(const Matrix4& n_Matrix);
  /// Proxy light: offset × M; arrow: M × offset.
  void modifyLightObjectGLOffsetRotation(const Matrix4& n_Matrix);
  /// Proxy light: base × M; arrow: inverse(M) × base.
  void modifyLightObjectGLBaseRotation(const Matrix4& n_Matrix);

  // Read access to the state behind the picture.
  const std::shared_ptr<LightObjectGL>& LightObject() const { return m_LightObject; }
  const std::shared_ptr<Light>& MainLight() const { return m_MainLight; }
  const std::shared_ptr<Light>& ProxyLight() const { return m_ProxyLight; }
  const Matrix4& CurrentTransformWorld() const { return m_CurrentTransformWorld; }
  bool IsProxyObjectDrawn() const { return m_IsProxyObjectDrawn; }
  bool IsResultDrawn() const { return m_IsResultDrawn; }
  bool IsLightObjectDrawn() const { return m_IsLightObjectDrawn; }
  bool IsLeftMouseButton() const { return m_IsLeftMouseButton; }
  bool IsRightMouseButton() const { return m_IsRightMouseButton; }

  /// The read-out text of a direction: the prefix, then x, y and z rounded to one decimal.
  static QString formatDirection(const QString& n_Prefix, const Tools::Vector3& n_Direction);

 protected:
  bool eventFilter(QObject* n_Watched, QEvent* n_Event) override;
  void resizeEvent(QResizeEvent* n_Event) override;

 private:
  void showImage(const std::shared_ptr<Interfaces::FrameBuffer>& n_FrameBuffer);
  void install(const std::shared_ptr<Tools::OpenGLTools::OpenGLCode>& n_Code);
  void centrePanel();
  /// The scrolled area reaches to the panel's right and bottom edges.
  void updateScrollExtent();

  void perform_MouseDown(Qt::MouseButton n_Button, float n_X, float n_Y);
  void perform_MouseMove(Qt::MouseButtons n_Buttons, float n_X, float n_Y);
  void perform_MouseUp(Qt::MouseButton n_Button);
  void perform_MouseWheel(int n_Delta);
  void perform_DoubleClick();
  void turnView(float n_X, float n_Y);
  void turnLight(float n_X, float n_Y);

  void showViewDirection();
  void showLightDirection();

  QScrollArea* m_ScrollArea;
  QWidget* m_ScrollContent;
  OpenGLPanel* m_OpenGLPanel;
  QPointer<OpenGLCanvas> m_Self;
  std::shared_ptr<ImagePlane> m_ImagePlane;
  std::shared_ptr<Light> m_MainLight;
  std::shared_ptr<Light> m_ProxyLight;
  std::shared_ptr<DrawModelGLSW> m_DrawModel;
  std::shared_ptr<ProxyObjectGL> m_ProxyObject;
  std::shared_ptr<LightObjectGL> m_LightObject;
  std::shared_ptr<ClearCanvasGL> m_ClearCanvasGL;
  Color m_CanvasBackColor;
  StatusPanel m_LightDirectionPanel;
  StatusPanel m_ViewDirectionPanel;
  bool m_IsProxyObjectDrawn = false;
  bool m_IsResultDrawn = false;
  bool m_IsLightObjectDrawn = false;
  bool m_IsLeftMouseButton = false;
  bool m_IsRightMouseButton = false;
  uint8_t m_Status = NODATALOADED;
  uint8_t m_LightViewMode = Light::ABSOLUTELIGHTVIEW;
  Tools::ArcBall m_ArcBallProxy;
  Tools::ArcBall m_ArcBallWorld;
  Matrix4 m_ThisRotProxy;
  Matrix4 m_TransformMatrixProxy;
  Matrix4 m_ThisRotWorld;
  Matrix4 m_TransformMatrixWorld;
  Matrix4 m_CurrentTransformWorld;
  bool m_LiveRendering = false;
  std::function<void(const Matrix4&)> m_ViewDragHandler;
  std::function<void()> m_ViewCommitHandler;
  std::function<void()> m_ViewZoomHandler;
  Tools::ArcBall::PointF m_BeginPointLightRotation;
  Tools::ArcBall::PointF m_EndPointLightRotation;
};

}  // namespace Pramo
