/*
 * Fills a status bar with small sunken labels and a progress bar, and rewrites their texts on
 * request. They all sit in one container with a flow layout, and an event filter on the bar and on
 * that container recomputes the bar's minimum height when the number of rows may have changed. The
 * show functions push values straight into the labels and keep no copy of them. Progress is
 * mirrored from another window through signal connections, and the window followed last decides
 * what is shown.
 */
#include "app/StatusPanel.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "app/FlowLayout.h"
#include "app/PanelWidgets.h"
#include "ui/ProgressWin.h"
#include "volume/VoxelSpacing.h"

namespace Pramo {

using PanelWidgets::named;

// As a child of the bar, this object is deleted together with it.
StatusPanel::StatusPanel(QStatusBar* n_Bar) : QObject(n_Bar) {
  n_Bar->setObjectName(QStringLiteral("stb_StatusBar"));
  n_Bar->setSizeGripEnabled(false);
  // The panels in rows: where the window is too narrow for all of them in one, they wrap.
  auto* panels = named(new QWidget(n_Bar), "pan_StatusPanels");
  auto* flow = new FlowLayout(panels, 2);
  flow->setContentsMargins(0, 0, 0, 0);
  n_Bar->addWidget(panels, 1);
  // Creates one label and appends it to the flow, so the order of the calls below is the order in
  // which the layout gets the panels.
  const auto panel = [panels, flow](const char* n_Name, int n_Width, bool n_Centred, const QString& n_Text,
                                    const QString& n_Tip) {
    auto* label = named(new QLabel(n_Text, panels), n_Name);
    // At least the specified width, and as wide as its text (the specified widths cut "View:" and
    // its three components, and more at larger fonts).
    label->setMinimumWidth(n_Width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment((n_Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setToolTip(n_Tip);
    flow->addWidget(label);
    return label;
  };
  sbp_VolumeDimension = panel("sbp_VolumeDimension", 222, false, QStringLiteral("Dataset Dimension:"),
                              QStringLiteral("Display dimaension of current loaded dataset"));
  sbp_VoxelSpacing = panel("sbp_VoxelSpacing", 180, false, QStringLiteral("Spacing:"),
                           QStringLiteral("The size of a voxel along x, y and z: the volume is rendered in "
                                          "these proportions"));
  // Stays hidden until showVoxelSpacing() is given something other than the unit spacing.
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
  // Made without the helper, as it has neither a minimum width nor a starting text; showHint()
  // brings it up.
  sbp_Hint = named(new QLabel(panels), "sbp_Hint");
  sbp_Hint->setFrameShape(QFrame::Panel);
  sbp_Hint->setFrameShadow(QFrame::Sunken);
  sbp_Hint->hide();
  flow->addWidget(sbp_Hint);
  prb_StatusProgress = named(new QProgressBar(panels), "prb_StatusProgress");
  prb_StatusProgress->setRange(0, 100);
  prb_StatusProgress->setFormat(QStringLiteral("%p %"));
  prb_StatusProgress->setMinimumWidth(120);
  // Capped at the height of a status label, so that showing the progress does not make its row
  // taller. sbp_Status therefore has to exist by now.
  prb_StatusProgress->setMaximumHeight(sbp_Status->sizeHint().height());
  prb_StatusProgress->setAccessibleName(QStringLiteral("Progress"));
  prb_StatusProgress->hide();
  flow->addWidget(prb_StatusProgress);
  // The main window gives its status bar the height of one row: as many rows as the panels need
  // at its width instead.
  m_Bar = n_Bar;
  m_Panels = panels;
  m_BarObject = n_Bar;
  m_PanelsObject = panels;
  // The filters go in last, once the members that eventFilter() reads are set.
  n_Bar->installEventFilter(this);
  panels->installEventFilter(this);
}

// Adjusts the bar's height on the side and does not consume the event, so both widgets still
// handle it as usual.
bool StatusPanel::eventFilter(QObject* n_Object, QEvent* n_Event) {
  // Compared as QObjects: the filter also sees the events of a bar being destroyed.
  const bool resized = n_Object == m_BarObject && n_Event->type() == QEvent::Resize;
  // A layout request follows when a label's text or visibility changes, which can add or remove a
  // row without the bar being resized.
  const bool relaid = n_Object == m_PanelsObject && n_Event->type() == QEvent::LayoutRequest;
  // Only once it is laid out at its real width: before, a guessed width would ask for more rows.
  if ((resized || relaid) && m_Bar && m_Bar->isVisible()) {
    const int rows = m_Panels->heightForWidth(m_Panels->width() > 0 ? m_Panels->width() : m_Bar->width());
    // The bar's own margins around one row, and the rows the panels need.
    const int height = m_Bar->sizeHint().height() - m_Panels->sizeHint().height() + rows;
    // A bar hint of 28, a container hint of 22 and 46 for the wrapped rows give 28 - 22 + 46 = 52.
    // The minimum is set only when it differs, since setting it can resize the bar and lead back
    // here.
    if (rows > 0 && m_Bar->minimumHeight() != height) m_Bar->setMinimumHeight(height);
  }
  return QObject::eventFilter(n_Object, n_Event);
}

void StatusPanel::showHint(const QString& n_Text) {
  sbp_Hint->setText(n_Text);
  sbp_Hint->setToolTip(n_Text);
  sbp_Hint->setVisible(!n_Text.isEmpty());
}

void StatusPanel::followProgress(ProgressWinWindow* n_Window) {
  if (!n_Window) return;
  // Held and compared as a QObject: the window is only a QObject while it is being destroyed.
  QObject* const followed = n_Window;
  m_Followed = followed;
  const auto show = [this, n_Window, followed](int n_Value) {
    // Connections to windows followed earlier are not cut, so their values are dropped here once a
    // newer window has taken over.
    if (m_Followed != followed) return;
    prb_StatusProgress->setValue(n_Value);
    // The title is read again with each value, so a changed title reaches the tool tip at the next
    // step.
    prb_StatusProgress->setToolTip(n_Window->windowTitle());
  };
  // valueChanged reports later changes only, so the value reached so far is taken over by hand.
  show(n_Window->prb_Progress->value());
  prb_StatusProgress->show();
  connect(n_Window->prb_Progress, &QProgressBar::valueChanged, prb_StatusProgress, show);
  // The bar goes with the window (closed by the user, the program or the work's end).
  connect(n_Window, &QObject::destroyed, prb_StatusProgress, [this, followed] {
    // A QPointer is already cleared when destroyed() is emitted, so null is the usual case of the
    // followed window itself going. A pointer to a different window means that a newer one took
    // over, and its progress has to stay visible.
    if (m_Followed && m_Followed.data() != followed) return;
    prb_StatusProgress->hide();
  });
}

// Puts back the captions that the constructor gave the data-dependent panels. The interpolation,
// gradient and renderer panels keep their texts, as do the hint and the progress.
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
  // The comparison is exact, so even a tiny deviation in one component shows the panel.
  sbp_VoxelSpacing->setVisible(n_Spacing != Volume::UNITSPACING);
}

void StatusPanel::showRayDistance(double n_Distance) {
  // The text is cut, not rounded, and the decimal point counts as a character: 0.123456 shows as
  // 0.1234, while 2 stays 2.
  sbp_RayDistance->setText(QStringLiteral("Ray Distance: ") + QString::number(n_Distance, 'g', 15).left(6));
}

void StatusPanel::showStatus(const QString& n_Text) { sbp_Status->setText(n_Text); }

void StatusPanel::showViewDirection(const QString& n_Text) { sbp_ViewDirection->setText(n_Text); }

void StatusPanel::showLightDirection(const QString& n_Text) { sbp_LightDirection->setText(n_Text); }

void StatusPanel::showInterpolationModes(const std::array<bool, 3>& n_NearestNeighbour) {
  // One index links the argument, the labels and the names, so all three must keep the same order.
  // {false, false, true} gives "Density: TL", "Gradient: TL" and "VoxelID: NN", the texts the
  // constructor starts with.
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
  // Any value other than 0 is shown as the regression.
  sbp_Gradient->setText(n_Mode == 0 ? QStringLiteral("CentralD") : QStringLiteral("4DLinReg"));
  sbp_Gradient->setToolTip(n_Mode == 0 ? QStringLiteral("Current GradientEstimation by Central Differences")
                                       : QStringLiteral("Current GradientEstimation by 4D Reggression"));
}

void StatusPanel::showRenderType(uint8_t n_Type) {
  // Here 1 is the value singled out, so anything else is shown as software.
  sbp_RenderMode->setText(n_Type == 1 ? QStringLiteral("HW") : QStringLiteral("SW"));
  sbp_RenderMode->setToolTip(n_Type == 1 ? QStringLiteral("Hardware renderer is activated")
                                         : QStringLiteral("Software renderer is activated"));
}

}  // namespace Pramo
