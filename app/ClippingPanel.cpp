/*
 * Holds the clipping settings in its controls and converts them to and from a ClipRegion. The
 * widgets are the only store of the bounds, offsets and switches; just the view normals, which no
 * widget can show, are kept beside them in m_ViewNormals. User changes run through emitChanged(),
 * which m_Quiet silences while code sets several controls, and which m_Dragging turns from changed
 * into handleMoved during a drag on the canvas. A drag consists of calls of moveBound() or
 * movePlane() and has to end with finishDrag(). Slider ranges depend on the volume and the
 * normals, so they are set before the values.
 */
#include "app/ClippingPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/PanelWidgets.h"

namespace Pramo {

namespace {

// The order is the code for a bound throughout: b / 2 is the axis, an even b the lower bound, and
// b ^ 1 the opposite bound. The handles' face numbers use it too.
constexpr const char* BOUNDNAMES[6] = {"X0", "X1", "Y0", "Y1", "Z0", "Z1"};
constexpr const char* AXES[3] = {"x", "y", "z"};

}  // namespace

ClippingPanel::ClippingPanel(QWidget* n_Parent) : QDockWidget(QStringLiteral("Clipping"), n_Parent) {
  setObjectName(QStringLiteral("pan_Clipping"));
  build();
}

void ClippingPanel::build() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);

  grb_CropBox = PanelWidgets::named(new QGroupBox(QStringLiteral("Crop box")), "grb_CropBox");
  grb_CropBox->setCheckable(true);
  grb_CropBox->setChecked(false);
  grb_CropBox->setToolTip(QStringLiteral("Show only what lies inside the box (bounds in voxels, included)"));
  auto* box = new QGridLayout(grb_CropBox);
  for (int b = 0; b < 6; ++b) {
    auto* label = PanelWidgets::named(new QLabel(QString::fromLatin1(BOUNDNAMES[b]) + QStringLiteral(":")),
                                      (std::string("lab_Crop") + BOUNDNAMES[b]).c_str());
    trb_Crop[static_cast<size_t>(b)] =
        PanelWidgets::named(new QSlider(Qt::Horizontal), (std::string("trb_Crop") + BOUNDNAMES[b]).c_str());
    lab_Crop[static_cast<size_t>(b)] =
        PanelWidgets::named(new QLabel, (std::string("lab_Crop") + BOUNDNAMES[b] + "Value").c_str());
    QSlider* slider = trb_Crop[static_cast<size_t>(b)];
    slider->setAccessibleName(QStringLiteral("Crop box ") + QString::fromLatin1(BOUNDNAMES[b]));
    label->setBuddy(slider);
    box->addWidget(label, b, 0);
    box->addWidget(slider, b, 1);
    box->addWidget(lab_Crop[static_cast<size_t>(b)], b, 2);
    connect(slider, &QSlider::valueChanged, this, [this, b](int n_Value) {
      // The lower bound never passes the upper one.
      QSlider* other = trb_Crop[static_cast<size_t>(b ^ 1)];
      // setValue() runs the other slider's handler before this one goes on. With X0 = 40 and X1 =
      // 60, moving X0 to 70 sets X1 to 70; its own check finds 70 < 70 false, so the pushing stops
      // there.
      if (b % 2 == 0 && n_Value > other->value()) other->setValue(n_Value);
      if (b % 2 == 1 && n_Value < other->value()) other->setValue(n_Value);
      emitChanged();
    });
  }
  connect(grb_CropBox, &QGroupBox::toggled, this, [this] { emitChanged(); });
  layout->addWidget(grb_CropBox);

  auto* planes = PanelWidgets::named(new QGroupBox(QStringLiteral("Clip planes")), "grb_ClipPlanes");
  auto* grid = new QGridLayout(planes);
  for (int p = 0; p < PLANES; ++p) {
    const auto i = static_cast<size_t>(p);
    const std::string n = std::to_string(p + 1);
    chb_ClipPlane[i] = PanelWidgets::named(new QCheckBox(QStringLiteral("Plane ") + QString::number(p + 1)),
                                           ("chb_ClipPlane" + n).c_str());
    cob_ClipNormal[i] = PanelWidgets::named(new QComboBox, ("cob_ClipNormal" + n).c_str());
    // The order of the entries is decoded elsewhere: index / 2 is the axis and an odd index means
    // "below". The view entry has to stand at VIEWDIRECTION.
    cob_ClipNormal[i]->addItems({QStringLiteral("Keep x above"), QStringLiteral("Keep x below"),
                                 QStringLiteral("Keep y above"), QStringLiteral("Keep y below"),
                                 QStringLiteral("Keep z above"), QStringLiteral("Keep z below"),
                                 QStringLiteral("Keep behind, facing the view")});
    cob_ClipNormal[i]->setAccessibleName(QStringLiteral("Normal of plane ") + QString::number(p + 1));
    cob_ClipNormal[i]->setToolTip(
        QStringLiteral("The side the plane keeps: along an axis, or facing the current "
                       "view direction"));
    trb_ClipOffset[i] = PanelWidgets::named(new QSlider(Qt::Horizontal), ("trb_ClipOffset" + n).c_str());
    trb_ClipOffset[i]->setAccessibleName(QStringLiteral("Offset of plane ") + QString::number(p + 1));
    lab_ClipOffset[i] = PanelWidgets::named(new QLabel, ("lab_ClipOffset" + n + "Value").c_str());
    grid->addWidget(chb_ClipPlane[i], 2 * p, 0);
    grid->addWidget(cob_ClipNormal[i], 2 * p, 1, 1, 2);
    grid->addWidget(trb_ClipOffset[i], 2 * p + 1, 1);
    grid->addWidget(lab_ClipOffset[i], 2 * p + 1, 2);
    connect(chb_ClipPlane[i], &QCheckBox::toggled, this, [this] { emitChanged(); });
    connect(cob_ClipNormal[i], &QComboBox::currentIndexChanged, this, [this, i](int n_Index) {
      if (n_Index == VIEWDIRECTION) {
        // The direction is read once, when the entry is chosen, and the plane does not turn with
        // the camera afterwards. Without a handler, or with a direction of no length, the z axis
        // stands in; the negated comparison also catches a NaN.
        Tools::Vector3 d = m_ViewDirection ? m_ViewDirection() : Tools::Vector3(0.0, 0.0, 1.0);
        if (!(d.magnitude() > 0.0)) d = Tools::Vector3(0.0, 0.0, 1.0);
        d.normalize();
        m_ViewNormals[i] = d;
      }
      // A new range can clamp the offset and so fire valueChanged; the flag holds that back, and
      // emitChanged() below reports the new normal and offset together.
      m_Quiet = true;
      updateRanges();
      m_Quiet = false;
      emitChanged();
    });
    connect(trb_ClipOffset[i], &QSlider::valueChanged, this, [this] { emitChanged(); });
  }
  layout->addWidget(planes);

  auto* keep = PanelWidgets::named(new QLabel(QStringLiteral("Kept whole:")), "lab_ClipKeepWhole");
  lst_ClipKeepWhole = PanelWidgets::named(new QListWidget, "lst_ClipKeepWhole");
  lst_ClipKeepWhole->setAccessibleName(QStringLiteral("Kept whole"));
  lst_ClipKeepWhole->setToolTip(QStringLiteral("Objects that the box and the planes do not cut"));
  lst_ClipKeepWhole->setMaximumHeight(110);
  keep->setBuddy(lst_ClipKeepWhole);
  connect(lst_ClipKeepWhole, &QListWidget::itemChanged, this, [this] { emitChanged(); });
  layout->addWidget(keep);
  layout->addWidget(lst_ClipKeepWhole);

  m_Reset = new QAction(QStringLiteral("Reset clipping"), this);
  m_Reset->setObjectName(QStringLiteral("subItem_ResetClipping"));
  connect(m_Reset, &QAction::triggered, this, [this] { reset(); });
  but_ResetClipping =
      PanelWidgets::named(new QPushButton(QStringLiteral("Reset clipping")), "but_ResetClipping");
  // The button only triggers the action, so both take the same path to reset().
  connect(but_ResetClipping, &QPushButton::clicked, m_Reset, &QAction::trigger);
  layout->addWidget(but_ResetClipping);
  auto* hint = PanelWidgets::named(
      new QLabel(QStringLiteral("Shift + drag on the canvas moves the box's faces and the planes.")),
      "lab_ClipHint");
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  setWidget(scroll);
  // The controls have no ranges to work with until showVolume() brings a volume.
  setEnabled(false);
}

// The dimensions are stored first because reset() derives the slider ranges from them.
void ClippingPanel::showVolume(const Volume::DataStructures::Dimensions& n_Dimensions) {
  m_Dimensions = n_Dimensions;
  setEnabled(n_Dimensions[0] > 0);
  reset();
}

// The row of a name is its bit number in KeepWhole, so the order of n_Names matters. The marks
// start unchecked and no signal is sent, since building the rows would otherwise report each one
// through itemChanged.
void ClippingPanel::showObjects(const QStringList& n_Names) {
  m_Quiet = true;
  lst_ClipKeepWhole->clear();
  for (const QString& name : n_Names) {
    auto* item = new QListWidgetItem(name, lst_ClipKeepWhole);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  m_Quiet = false;
}

// Puts a region into the controls as closely as they allow and returns whether they now hold
// exactly that region. False comes from rounding, clamping to a slider's range, a disabled plane
// or more planes than there are controls.
bool ClippingPanel::setRegion(const ClipRegion& n_Region) {
  m_Quiet = true;
  bool exact = n_Region.Planes.size() <= static_cast<size_t>(PLANES);
  grb_CropBox->setChecked(n_Region.CropBox.has_value());
  for (size_t a = 0; a < 3; ++a) {
    QSlider* lower = trb_Crop[2 * a];
    QSlider* upper = trb_Crop[2 * a + 1];
    // Without a box the sliders go to the full range, which is what a box switched on later starts
    // from.
    const double lo = n_Region.CropBox ? n_Region.CropBox->Lower[a] : lower->minimum();
    const double hi = n_Region.CropBox ? n_Region.CropBox->Upper[a] : upper->maximum();
    // The upper bound first, so that neither pushes the other.
    upper->setValue(upper->maximum());
    lower->setValue(int(std::nearbyint(lo)));
    upper->setValue(int(std::nearbyint(hi)));
    // Comparing with the unrounded number finds both losses: a bound of 12.5 becomes a whole
    // number, and one past the volume stops at the slider's end.
    exact = exact && lower->value() == lo && upper->value() == hi;
  }
  for (int p = 0; p < PLANES; ++p) {
    const auto i = static_cast<size_t>(p);
    if (i >= n_Region.Planes.size()) {
      chb_ClipPlane[i]->setChecked(false);
      continue;
    }
    const ClipRegion::Plane& plane = n_Region.Planes[i];
    // A plane along an axis, or one whose normal is kept as a view direction is.
    int normal = VIEWDIRECTION;
    for (int a = 0; a < 3; ++a) {
      std::array<double, 3> along{0.0, 0.0, 0.0};
      along[static_cast<size_t>(a)] = 1.0;
      // The comparison is exact, so only a unit vector counts as an axis: (0, 0, -1) gives entry
      // 5, "Keep z below", while (0, 0, 2) stays a view direction.
      if (plane.Normal == along) normal = 2 * a;
      along[static_cast<size_t>(a)] = -1.0;
      if (plane.Normal == along) normal = 2 * a + 1;
    }
    cob_ClipNormal[i]->setCurrentIndex(normal);
    // The handler of the index sets the flag to false when it ends, so it is raised again before
    // the sliders are touched.
    m_Quiet = true;
    double offset = plane.Offset;
    if (normal == VIEWDIRECTION) {
      // This has to follow setCurrentIndex(), whose handler stores the current view direction
      // here. The ranges come next, as the offset would otherwise be clamped to those of the other
      // normal.
      m_ViewNormals[i] = Tools::Vector3(plane.Normal[0], plane.Normal[1], plane.Normal[2]);
      updateRanges();
    } else if (normal % 2 == 1) {
      // The slider shows the coordinate, not the signed offset: normal (0, 0, -1) with offset -100
      // reads as z ≤ 100. planeOf() turns the sign back.
      offset = -offset;
    }
    trb_ClipOffset[i]->setValue(int(std::nearbyint(offset)));
    chb_ClipPlane[i]->setChecked(plane.Enabled);
    exact = exact && plane.Enabled && trb_ClipOffset[i]->value() == offset;
  }
  for (int k = 0; k < lst_ClipKeepWhole->count(); ++k)
    lst_ClipKeepWhole->item(k)->setCheckState(k < 16 && (n_Region.KeepWhole >> k) & 1u ? Qt::Checked
                                                                                       : Qt::Unchecked);
  m_Quiet = false;
  updateLabels();
  emit changed();
  // Reading the region back also finds what the loops above don't check, such as a bit in
  // KeepWhole that has no row in the list.
  return exact && region() == n_Region;
}

void ClippingPanel::reset() {
  m_Quiet = true;
  grb_CropBox->setChecked(false);
  for (int b = 0; b < 6; ++b) {
    QSlider* s = trb_Crop[static_cast<size_t>(b)];
    // 256 voxels give 0 to 255; a dimension of 0 gives the range 0 to 0 instead of a negative end.
    s->setRange(0, std::max(0, int(m_Dimensions[static_cast<size_t>(b / 2)]) - 1));
    s->setValue(b % 2 == 0 ? s->minimum() : s->maximum());
  }
  for (int p = 0; p < PLANES; ++p) {
    const auto i = static_cast<size_t>(p);
    chb_ClipPlane[i]->setChecked(false);
    // Each plane starts on another entry, the first with "Keep x above".
    cob_ClipNormal[i]->setCurrentIndex(p);
  }
  updateRanges();
  for (int p = 0; p < PLANES; ++p) {
    QSlider* s = trb_ClipOffset[static_cast<size_t>(p)];
    // Needs the ranges just set: 0 to 255 puts the plane at 127.
    s->setValue((s->minimum() + s->maximum()) / 2);
  }
  for (int k = 0; k < lst_ClipKeepWhole->count(); ++k)
    lst_ClipKeepWhole->item(k)->setCheckState(Qt::Unchecked);
  m_Quiet = false;
  updateLabels();
  emit changed();
}

// Fits each offset slider to the positions at which its plane can meet the volume. For an axis
// that is the voxel index, for a view normal the span of the corners' distances along it.
void ClippingPanel::updateRanges() {
  for (int p = 0; p < PLANES; ++p) {
    const auto i = static_cast<size_t>(p);
    const int normal = cob_ClipNormal[i]->currentIndex();
    QSlider* s = trb_ClipOffset[i];
    if (normal < VIEWDIRECTION) {
      s->setRange(0, std::max(0, int(m_Dimensions[static_cast<size_t>(normal / 2)]) - 1));
      continue;
    }
    // The plane's positions from the volume's nearest corner to its farthest along the normal.
    const Tools::Vector3& n = m_ViewNormals[i];
    double low = 0.0, high = 0.0;
    for (int c = 0; c < 8; ++c) {
      // The three bits of c choose the corner. For 101 voxels a side and the normal (0.6, 0, -0.8)
      // the corners reach from -80 to 60; rounding outwards keeps both extremes within the
      // slider's range.
      const double corner[3] = {(c & 1) ? m_Dimensions[0] - 1.0 : 0.0, (c & 2) ? m_Dimensions[1] - 1.0 : 0.0,
                                (c & 4) ? m_Dimensions[2] - 1.0 : 0.0};
      const double d = (n.X() * corner[0] + n.Y() * corner[1]) + n.Z() * corner[2];
      low = c == 0 ? d : std::min(low, d);
      high = c == 0 ? d : std::max(high, d);
    }
    s->setRange(int(std::floor(low)), int(std::ceil(high)));
  }
  updateLabels();
}

void ClippingPanel::updateLabels() {
  for (int b = 0; b < 6; ++b)
    lab_Crop[static_cast<size_t>(b)]->setText(QString::number(trb_Crop[static_cast<size_t>(b)]->value()));
  for (int p = 0; p < PLANES; ++p) {
    const auto i = static_cast<size_t>(p);
    const int normal = cob_ClipNormal[i]->currentIndex();
    const int v = trb_ClipOffset[i]->value();
    lab_ClipOffset[i]->setText(normal < VIEWDIRECTION
                                   ? QString::fromLatin1(AXES[normal / 2]) +
                                         (normal % 2 == 0 ? QStringLiteral(" ≥ ") : QStringLiteral(" ≤ ")) +
                                         QString::number(v)
                                   : QStringLiteral("depth ≥ ") + QString::number(v));
  }
}

// The kept side is where the dot product with the normal is at least the offset. "x ≤ 100"
// therefore becomes the normal (-1, 0, 0) with offset -100, since -x ≥ -100 says the same.
void ClippingPanel::planeOf(int n_Plane, std::array<double, 3>& n_Normal, double& n_Offset) const {
  const auto i = static_cast<size_t>(n_Plane);
  const int normal = cob_ClipNormal[i]->currentIndex();
  const double v = trb_ClipOffset[i]->value();
  if (normal < VIEWDIRECTION) {
    n_Normal = {0.0, 0.0, 0.0};
    const double sign = normal % 2 == 0 ? 1.0 : -1.0;
    n_Normal[static_cast<size_t>(normal / 2)] = sign;
    n_Offset = sign * v;
    return;
  }
  const Tools::Vector3& n = m_ViewNormals[i];
  n_Normal = {n.X(), n.Y(), n.Z()};
  n_Offset = v;
}

ClippingPanel::ClipRegion ClippingPanel::region() const {
  ClipRegion r;
  if (grb_CropBox->isChecked()) r.CropBox = bounds();
  // The planes are packed without their numbers: if only the second is on, it becomes the first in
  // the region, and setRegion() would put it on the first controls.
  for (const auto& [number, plane] : enabledPlanes()) r.Planes.push_back(plane);
  for (int k = 0; k < lst_ClipKeepWhole->count() && k < 16; ++k)
    if (lst_ClipKeepWhole->item(k)->checkState() == Qt::Checked)
      r.KeepWhole = static_cast<uint16_t>(r.KeepWhole | (1u << k));
  return r;
}

// Gives the sliders' values whether or not the box is switched on, so the canvas can draw handles
// for a box that is off.
ClippingPanel::ClipRegion::Box ClippingPanel::bounds() const {
  ClipRegion::Box box;
  for (size_t a = 0; a < 3; ++a) {
    box.Lower[a] = trb_Crop[2 * a]->value();
    box.Upper[a] = trb_Crop[2 * a + 1]->value();
  }
  return box;
}

// The number goes with each plane so that a handle on the canvas can name the controls it moves
// even when earlier planes are off.
std::vector<std::pair<int, ClippingPanel::ClipRegion::Plane>> ClippingPanel::enabledPlanes() const {
  std::vector<std::pair<int, ClipRegion::Plane>> planes;
  for (int p = 0; p < PLANES; ++p) {
    if (!chb_ClipPlane[static_cast<size_t>(p)]->isChecked()) continue;
    ClipRegion::Plane plane;
    planeOf(p, plane.Normal, plane.Offset);
    planes.emplace_back(p, plane);
  }
  return planes;
}

void ClippingPanel::moveBound(int n_Face, double n_Delta) {
  if (n_Face < 0 || n_Face >= 6) return;
  // Raised before the first control changes, so that switching the box on is already reported as
  // handleMoved. The slider then stops at the volume's edge and pushes the opposite bound if it
  // meets it.
  m_Dragging = true;
  grb_CropBox->setChecked(true);
  QSlider* s = trb_Crop[static_cast<size_t>(n_Face)];
  s->setValue(s->value() + int(std::nearbyint(n_Delta)));
}

void ClippingPanel::movePlane(int n_Plane, double n_Delta) {
  if (n_Plane < 0 || n_Plane >= PLANES) return;
  m_Dragging = true;
  const auto i = static_cast<size_t>(n_Plane);
  // Along the normal: an axis "below" plane moves its coordinate the other way.
  const int normal = cob_ClipNormal[i]->currentIndex();
  // With "y ≤ 100" a step of 3 along the normal (0, -1, 0) lowers the slider to 97.
  const double along = normal < VIEWDIRECTION && normal % 2 == 1 ? -n_Delta : n_Delta;
  trb_ClipOffset[i]->setValue(trb_ClipOffset[i]->value() + int(std::nearbyint(along)));
}

void ClippingPanel::finishDrag() {
  if (!m_Dragging) return;
  // Cleared before the signals, so a control changed by a receiver is reported as changed again.
  // The final changed follows dragFinished, as the moves themselves sent only handleMoved.
  m_Dragging = false;
  emit dragFinished();
  emit changed();
}

void ClippingPanel::emitChanged() {
  // The labels are skipped as well, which is why setRegion() and reset() update them on their own
  // at the end.
  if (m_Quiet) return;
  updateLabels();
  if (m_Dragging)
    emit handleMoved();
  else
    emit changed();
}

}  // namespace Pramo
