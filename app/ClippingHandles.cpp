/*
 * Draws the crop box and the clip planes over the rendered picture and lets the mouse drag them.
 * handles() derives the list of handles from the clipping panel's controls on each call, and both
 * painting and hit testing take it from there through project(), so what is seen is what can be
 * caught. The event filter on the canvas's panel turns mouse movement into whole voxel steps for
 * moveBound() and movePlane(). The panel's signals then repaint the overlay, which closes the
 * circle.
 */
#include "app/ClippingHandles.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "app/ClippingPanel.h"

namespace Pramo {

using Tools::Vector3;

/// The transparent layer over the canvas's panel on which the handles are painted.
class ClippingOverlay : public QWidget {
 public:
  ClippingOverlay(QWidget* n_Parent, const ClippingHandles& n_Handles)
      : QWidget(n_Parent), m_Handles(n_Handles) {
    setObjectName(QStringLiteral("pan_ClippingHandles"));
    // Mouse events pass through to the widget below, where the event filter of ClippingHandles
    // waits for them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override { m_Handles.paint(*this); }

 private:
  const ClippingHandles& m_Handles;
};

namespace {

// Half the side of a handle's square, so it is 10 pixels wide; REACH is the greatest distance in
// pixels at which a press still catches a handle.
constexpr double HANDLESIZE = 5.0;
constexpr double REACH = 10.0;

/// Two unit vectors across n_Normal.
void across(const Vector3& n_Normal, Vector3& n_A, Vector3& n_B) {
  Vector3 n = n_Normal;
  n.normalize();
  // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
  // zero. For n = (1, 0, 0) the y axis is taken, which gives n_A = (0, 0, 1).
  const Vector3 other = std::fabs(n.X()) < 0.9 ? Vector3(1.0, 0.0, 0.0) : Vector3(0.0, 1.0, 0.0);
  n_A = Vector3::CrossProd(n, other);
  n_A.normalize();
  n_B = Vector3::CrossProd(n, n_A);
  n_B.normalize();
}

}  // namespace

ClippingHandles::ClippingHandles(QWidget* n_Panel, ClippingPanel* n_Clipping,
                                 std::function<std::shared_ptr<ImagePlane>()> n_Camera)
    : QObject(n_Panel),
      m_Panel(n_Panel),
      m_PanelObject(n_Panel),
      m_Clipping(n_Clipping),
      m_Camera(std::move(n_Camera)) {
  m_Overlay = new ClippingOverlay(n_Panel, *this);
  m_Overlay->setGeometry(n_Panel->rect());
  m_Overlay->show();
  n_Panel->installEventFilter(this);
  connect(n_Clipping, &ClippingPanel::changed, m_Overlay, qOverload<>(&QWidget::update));
  connect(n_Clipping, &ClippingPanel::handleMoved, m_Overlay, qOverload<>(&QWidget::update));
}

void ClippingHandles::showVolume(const Volume::DataStructures::Dimensions& n_Dimensions,
                                 const Volume::Spacing& n_RenderScale) {
  m_Dimensions = n_Dimensions;
  m_RenderScale = n_RenderScale;
  m_Overlay->update();
}

// A parallel projection: the offset from the image plane's corner is measured along the plane's
// two directions and its depth drops out. With 512 rays 0.5 apart the plane is 256 units wide, so
// a point 64 units along it lies at u = 0.25, or x = 200 on a panel 800 pixels wide. Without a
// camera the result is the point (0, 0).
QPointF ClippingHandles::project(const Vector3& n_Position) const {
  const auto camera = m_Camera ? m_Camera() : nullptr;
  if (!camera || !camera->hasGeometry() || !m_Panel) return {};
  Vector3 h = camera->getHorizontalViewVector(), v = camera->getVerticalViewVector();
  h.normalize();
  v.normalize();
  // The handles stand at voxel positions, the camera in render units.
  const Vector3 at(n_Position.X() * m_RenderScale[0], n_Position.Y() * m_RenderScale[1],
                   n_Position.Z() * m_RenderScale[2]);
  const Vector3 d = Vector3::Subtraction(at, camera->getCurrentLeftBottomPoint());
  const double side = camera->Resolution();
  const double u = d.dotProd(h) / (side * camera->RayDistanceWidth());
  const double w = d.dotProd(v) / (side * camera->RayDistanceHeigth());
  // The frame's first row, nearest the plane's bottom edge, shows at the top.
  return {u * m_Panel->width(), w * m_Panel->height()};
}

std::vector<ClippingHandles::Handle> ClippingHandles::handles() const {
  std::vector<Handle> result;
  // Without a volume or with the panel disabled the list is empty, so nothing is painted and no
  // press is caught.
  if (m_Dimensions[0] == 0 || !m_Clipping->isEnabled()) return result;
  const auto box = m_Clipping->bounds();
  double centre[3];
  for (size_t a = 0; a < 3; ++a) centre[a] = (box.Lower[a] + box.Upper[a]) / 2.0;
  for (int face = 0; face < 6; ++face) {
    // Two faces share an axis, the even one being the lower: face 3 gives axis 1 and the upper
    // bound, y1. Both point along the positive axis, because a bound is moved by its coordinate.
    const auto a = static_cast<size_t>(face / 2);
    double p[3] = {centre[0], centre[1], centre[2]};
    p[a] = face % 2 == 0 ? box.Lower[a] : box.Upper[a];
    double axis[3] = {0.0, 0.0, 0.0};
    axis[a] = 1.0;
    result.push_back({face, Vector3(p[0], p[1], p[2]), Vector3(axis[0], axis[1], axis[2])});
  }
  const Vector3 middle((m_Dimensions[0] - 1) / 2.0, (m_Dimensions[1] - 1) / 2.0, (m_Dimensions[2] - 1) / 2.0);
  for (const auto& [number, plane] : m_Clipping->enabledPlanes()) {
    Vector3 n(plane.Normal[0], plane.Normal[1], plane.Normal[2]);
    // The length is taken before normalizing, as the offset refers to the normal as given. With
    // normal (0, 0, 2), offset 200 and a middle of z = 127.5 the shift is 100 - 127.5 = -27.5,
    // which puts the handle at z = 100.
    const double length = n.magnitude();
    n.normalize();
    // The point of the plane nearest the volume's middle.
    const double shift = (plane.Offset / length) - n.dotProd(middle);
    result.push_back({6 + number, Vector3::Addition(middle, n.multSkalar(shift)), n});
  }
  return result;
}

void ClippingHandles::paint(QWidget& n_Widget) const {
  const auto list = handles();
  if (list.empty()) return;
  QPainter painter(&n_Widget);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto box = m_Clipping->bounds();
  // A box that is switched off is still drawn, only fainter, since dragging one of its faces
  // switches it on.
  const bool boxOn = m_Clipping->region().CropBox.has_value();
  // The box's twelve edges.
  painter.setPen(QPen(boxOn ? QColor(255, 200, 0) : QColor(255, 200, 0, 90), 1.0));
  for (int e = 0; e < 12; ++e) {
    // Four edges run along each axis, and the two bits of rest choose the bounds on the other two.
    // Edge 6 has axis 1 and rest 2: it runs along y at the lower z and the upper x.
    const int axis = e / 4, rest = e % 4;
    double from[3], to[3];
    const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
    from[axis] = box.Lower[static_cast<size_t>(axis)];
    to[axis] = box.Upper[static_cast<size_t>(axis)];
    from[o1] = to[o1] = (rest & 1) ? box.Upper[static_cast<size_t>(o1)] : box.Lower[static_cast<size_t>(o1)];
    from[o2] = to[o2] = (rest & 2) ? box.Upper[static_cast<size_t>(o2)] : box.Lower[static_cast<size_t>(o2)];
    painter.drawLine(project(Vector3(from[0], from[1], from[2])), project(Vector3(to[0], to[1], to[2])));
  }
  // Half the longest side in voxels, so a plane's square is as wide as the volume is long.
  const double size = std::max({m_Dimensions[0], m_Dimensions[1], m_Dimensions[2]}) / 2.0;
  for (const Handle& h : list) {
    const bool plane = h.id >= 6;
    const QColor colour = plane ? QColor(0, 220, 255) : QColor(255, 200, 0);
    painter.setPen(QPen(colour, h.id == m_Dragged ? 2.5 : 1.5));
    if (plane) {
      Vector3 a, b;
      across(h.direction, a, b);
      QPolygonF square;
      for (const auto& [s, t] : {std::pair{1.0, 1.0}, {-1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}})
        square << project(
            Vector3::Addition(h.position, Vector3::Addition(a.multSkalar(s * size), b.multSkalar(t * size))));
      painter.drawPolygon(square);
    }
    const QPointF at = project(h.position);
    painter.fillRect(QRectF(at.x() - HANDLESIZE, at.y() - HANDLESIZE, 2 * HANDLESIZE, 2 * HANDLESIZE),
                     h.id == m_Dragged ? colour : colour.darker(150));
  }
}

bool ClippingHandles::eventFilter(QObject* n_Watched, QEvent* n_Event) {
  if (n_Watched != m_PanelObject || !m_Panel) return false;
  switch (n_Event->type()) {
    case QEvent::Resize:
      m_Overlay->setGeometry(m_Panel->rect());
      return false;
    case QEvent::Paint:
      // A repaint of the panel may show a new picture from another camera, so the handles are
      // projected again.
      m_Overlay->update();
      return false;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(n_Event);
      if (e->button() != Qt::LeftButton || !(e->modifiers() & Qt::ShiftModifier)) return false;
      double best = REACH;
      m_Dragged = -1;
      for (const Handle& h : handles()) {
        const QPointF d = project(h.position) - e->position();
        const double distance = std::hypot(d.x(), d.y());
        // Of two handles at the same distance the later in the list wins, so a plane goes before a
        // face.
        if (distance <= best) {
          best = distance;
          m_Dragged = h.id;
        }
      }
      if (m_Dragged < 0) return false;
      m_Last = e->position();
      m_Carried = 0.0;
      m_Overlay->update();
      return true;
    }
    case QEvent::MouseMove: {
      if (m_Dragged < 0) return false;
      auto* e = static_cast<QMouseEvent*>(n_Event);
      Handle handle;
      for (const Handle& h : handles())
        if (h.id == m_Dragged) handle = h;
      // The dragged plane may have been switched off meanwhile; the move is then swallowed without
      // effect.
      if (handle.id < 0) return true;
      // How far the mouse went along the handle's direction as the picture shows it, in voxels.
      const QPointF screen =
          project(Vector3::Addition(handle.position, handle.direction)) - project(handle.position);
      const QPointF moved = e->position() - m_Last;
      m_Last = e->position();
      const double squared = screen.x() * screen.x() + screen.y() * screen.y();
      double delta = 0.0;
      if (squared > 1e-6) {
        // The movement is projected onto the picture of one voxel step. If that step shows as (3,
        // 4) pixels and the mouse went (6, 8), delta is (18 + 32) / 25 = 2 voxels. A step seen
        // almost end on would make the divisor vanish, hence the other branch.
        delta = (moved.x() * screen.x() + moved.y() * screen.y()) / squared;
      } else if (const auto camera = m_Camera ? m_Camera() : nullptr; camera && m_Panel->height() > 0) {
        // Along the view: up moves the handle away.
        delta = -moved.y() * camera->Heigth() / m_Panel->height();
      }
      // The sliders hold whole numbers, so the fraction is kept for the next move: three moves of
      // 0.4 add up to 1.2, which moves the handle by 1 and carries 0.2.
      m_Carried += delta;
      const double whole = std::trunc(m_Carried);
      if (whole != 0.0) {
        m_Carried -= whole;
        if (handle.id < 6)
          m_Clipping->moveBound(handle.id, whole);
        else
          m_Clipping->movePlane(handle.id - 6, whole);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (m_Dragged < 0) return false;
      m_Dragged = -1;
      // Does nothing if the drag never reached a whole voxel, because then neither move method was
      // called.
      m_Clipping->finishDrag();
      m_Overlay->update();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace Pramo
