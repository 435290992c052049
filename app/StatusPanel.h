#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace Pramo {

class ProgressWinWindow;

/// The status bar's panels: the data set's dimension (and its voxel spacing), the view and light
/// directions, the ray distance, the three interpolation modes, the gradient estimation, the
/// renderer type and the window's status; and while long work runs, its progress. The panels wrap
/// into rows where the window is too narrow for one.
class StatusPanel : public QObject {
 public:
  /// Builds the panels on the window's status bar.
  explicit StatusPanel(QStatusBar* n_Bar);

  /// The texts of the no-data state.
  void showNoData();
  void showVolumeDimension(int n_X, int n_Y, int n_Z);
  /// "Spacing: 1 x 1 x 3" beside the dimension, where a voxel is not 1 x 1 x 1 (hidden otherwise).
  void showVoxelSpacing(const std::array<double, 3>& n_Spacing);
  /// "Ray Distance: " and the first six characters of the spacing's decimal text.
  void showRayDistance(double n_Distance);
  void showStatus(const QString& n_Text);
  void showViewDirection(const QString& n_Text);
  void showLightDirection(const QString& n_Text);
  /// Per mode (density, gradient, voxel ID): nearest neighbour (else trilinear).
  void showInterpolationModes(const std::array<bool, 3>& n_NearestNeighbour);
  /// 0 central differences, 1 4D linear regression.
  void showGradientEstimation(uint8_t n_Mode);
  /// 0 software ("SW"), 1 hardware renderer ("HW").
  void showRenderType(uint8_t n_Type);
  /// The direction panels, which the render canvas rewrites while the user drags.
  QLabel* viewDirectionPanel() const { return sbp_ViewDirection; }
  QLabel* lightDirectionPanel() const { return sbp_LightDirection; }
  /// The bar shows the progress window's progress until that window goes (the last one given).
  void followProgress(ProgressWinWindow* n_Window);
  /// A hint beside the panels (none while n_Text is empty).
  void showHint(const QString& n_Text);

 protected:
  bool eventFilter(QObject* n_Object, QEvent* n_Event) override;

 private:
  QLabel* sbp_VolumeDimension;
  QLabel* sbp_VoxelSpacing;
  QLabel* sbp_ViewDirection;
  QLabel* sbp_LightDirection;
  QLabel* sbp_RayDistance;
  QLabel* sbp_DenityMode;
  QLabel* sbp_GradientMode;
  QLabel* sbp_VoxelIDMode;
  QLabel* sbp_Gradient;
  QLabel* sbp_RenderMode;
  QLabel* sbp_Status;
  QProgressBar* prb_StatusProgress;
  QLabel* sbp_Hint;
  QPointer<QObject> m_Followed;
  QPointer<QStatusBar> m_Bar;
  QPointer<QWidget> m_Panels;
  /// The two filtered objects, only ever compared.
  const QObject* m_BarObject = nullptr;
  const QObject* m_PanelsObject = nullptr;
};

}  // namespace Pramo
