#include "app/StatusPanel.h"

#include <QLabel>
#include <QStatusBar>

#include "app/PanelWidgets.h"
#include "volume/VoxelSpacing.h"

namespace Pramo {

using PanelWidgets::named;

StatusPanel::StatusPanel(QStatusBar* n_Bar) : QObject(n_Bar) {
  n_Bar->setObjectName(QStringLiteral("stb_StatusBar"));
  n_Bar->setSizeGripEnabled(false);
  const auto panel = [n_Bar](const char* n_Name, int n_Width, bool n_Centred, const QString& n_Text,
                             const QString& n_Tip) {
    auto* label = named(new QLabel(n_Text, n_Bar), n_Name);
    // The panels' widths add up to more than the window is wide: each may give a little.
    label->setMaximumWidth(n_Width);
    label->setMinimumWidth(n_Width * 4 / 5);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment((n_Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setToolTip(n_Tip);
    n_Bar->addWidget(label);
    return label;
  };
  sbp_VolumeDimension = panel("sbp_VolumeDimension", 222, false, QStringLiteral("Dataset Dimension:"),
                              QStringLiteral("Display dimaension of current loaded dataset"));
  sbp_VoxelSpacing = panel("sbp_VoxelSpacing", 180, false, QStringLiteral("Spacing:"),
                           QStringLiteral("The size of a voxel along x, y and z: the volume is rendered in "
                                          "these proportions"));
  sbp_VoxelSpacing->hide();
  sbp_ViewDirection = panel("sbp_ViewDirection", 130, false, QStringLiteral("View:"),
                            QStringLiteral("Display current view direction"));
  sbp_LightDirection = panel("sbp_LightDirection", 130, false, QStringLiteral("Light:"),
                             QStringLiteral("Display current light direction"));
  sbp_RayDistance = panel("sbp_RayDistance", 120, false, QStringLiteral("Ray Distance:"),
                          QStringLiteral("Display current ray distance"));
  sbp_DenityMode = panel("sbp_DenityMode", 70, true, QStringLiteral("Density: TL"),
                         QStringLiteral("Current DensityMode is TriLinear"));
  sbp_GradientMode = panel("sbp_GradientMode", 70, true, QStringLiteral("Gradient: TL"),
                           QStringLiteral("Current GradientMode is TriLinear"));
  sbp_VoxelIDMode = panel("sbp_VoxelIDMode", 70, true, QStringLiteral("VoxelID: NN"),
                          QStringLiteral("Current VoxelIDMode is Nearest Neighbour"));
  sbp_Gradient = panel("sbp_Gradient", 70, true, QStringLiteral("4DLinReg"),
                       QStringLiteral("Current GradientEstimation by 4D Reggression"));
  sbp_RenderMode = panel("sbp_RenderMode", 30, true, QStringLiteral("SW"),
                         QStringLiteral("Software renderer is activated"));
  sbp_Status = panel("sbp_Status", 105, false, QStringLiteral("No data is loaded"),
                     QStringLiteral("Display currentsystem status"));
}

void StatusPanel::showNoData() {
  sbp_VolumeDimension->setText(QStringLiteral("Dataset Dimension:"));
  sbp_ViewDirection->setText(QStringLiteral("View:"));
  sbp_LightDirection->setText(QStringLiteral("Light:"));
  sbp_RayDistance->setText(QStringLiteral("Ray Distance:"));
  sbp_Status->setText(QStringLiteral("No data is loaded"));
  sbp_VoxelSpacing->hide();
}

void StatusPanel::showVolumeDimension(int n_X, int n_Y, int n_Z) {
  sbp_VolumeDimension->setText(QStringLiteral("Current Volume Dimension: ") + QString::number(n_X) +
                               QStringLiteral(" x ") + QString::number(n_Y) + QStringLiteral(" x ") +
                               QString::number(n_Z));
}

void StatusPanel::showVoxelSpacing(const std::array<double, 3>& n_Spacing) {
  const QString text = QString::fromStdString(Volume::spacingText(n_Spacing));
  sbp_VoxelSpacing->setText(QStringLiteral("Spacing: ") + text);
  // The whole text also where the bar squeezes the panel.
  sbp_VoxelSpacing->setToolTip(QStringLiteral("The size of a voxel along x, y and z, ") + text +
                               QStringLiteral(": the volume is rendered in these proportions"));
  sbp_VoxelSpacing->setVisible(n_Spacing != Volume::UNITSPACING);
}

void StatusPanel::showRayDistance(double n_Distance) {
  sbp_RayDistance->setText(QStringLiteral("Ray Distance: ") + QString::number(n_Distance, 'g', 15).left(6));
}

void StatusPanel::showStatus(const QString& n_Text) { sbp_Status->setText(n_Text); }

void StatusPanel::showViewDirection(const QString& n_Text) { sbp_ViewDirection->setText(n_Text); }

void StatusPanel::showLightDirection(const QString& n_Text) { sbp_LightDirection->setText(n_Text); }

void StatusPanel::showInterpolationModes(const std::array<bool, 3>& n_NearestNeighbour) {
  QLabel* panels[3] = {sbp_DenityMode, sbp_GradientMode, sbp_VoxelIDMode};
  const char* names[3] = {"Density", "Gradient", "VoxelID"};
  for (int i = 0; i < 3; ++i) {
    const bool nn = n_NearestNeighbour[static_cast<size_t>(i)];
    const QString name = QString::fromLatin1(names[i]);
    panels[i]->setText(name + (nn ? QStringLiteral(": NN") : QStringLiteral(": TL")));
    panels[i]->setToolTip(QStringLiteral("Current ") + name + QStringLiteral("Mode is ") +
                          (nn ? QStringLiteral("Nearest Neighbour") : QStringLiteral("TriLinear")));
  }
}

void StatusPanel::showGradientEstimation(uint8_t n_Mode) {
  sbp_Gradient->setText(n_Mode == 0 ? QStringLiteral("CentralD") : QStringLiteral("4DLinReg"));
  sbp_Gradient->setToolTip(n_Mode == 0 ? QStringLiteral("Current GradientEstimation by Central Differences")
                                       : QStringLiteral("Current GradientEstimation by 4D Reggression"));
}

void StatusPanel::showSoftwareRenderer() {
  sbp_RenderMode->setText(QStringLiteral("SW"));
  sbp_RenderMode->setToolTip(QStringLiteral("Software renderer is activated"));
}

}  // namespace Pramo
