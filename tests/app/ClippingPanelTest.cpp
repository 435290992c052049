// The "Clipping" dock and its handles on the canvas, driven as a user does: Shift + drag on a
// face's handle moves that bound (a plain drag still turns the camera), a plane's handle moves its
// offset, "Reset clipping" clears everything, and what the controls say reaches the renderings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include "AppTestSupport.h"
#include "display/OpenGLCanvas.h"

namespace Pramo::Testing {
namespace {

class ClippingPanelTest : public SampleWindowTest {
 protected:
  QWidget* canvas() const { return control<OpenGLCanvas>(*window, "m_Canvas")->getCanvas(); }
  /// A press, moves and a release on the canvas's panel from n_From to n_To.
  void drag(QPointF n_From, QPointF n_To, Qt::KeyboardModifiers n_Modifiers) {
    QWidget* panel = canvas();
    const auto send = [&](QEvent::Type n_Type, QPointF n_At, Qt::MouseButtons n_Buttons) {
      QMouseEvent e(n_Type, n_At, panel->mapToGlobal(n_At), Qt::LeftButton, n_Buttons, n_Modifiers);
      QApplication::sendEvent(panel, &e);
    };
    send(QEvent::MouseButtonPress, n_From, Qt::LeftButton);
    for (int k = 1; k <= 10; ++k)
      send(QEvent::MouseMove, n_From + (n_To - n_From) * (k / 10.0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, n_To, Qt::NoButton);
    waitFor([&] { return !window->isBusy(); });
  }
};

TEST_F(ClippingPanelTest, HandlesMoveTheBoxAndThePlanesWithShiftAndPlainDragsTurnTheCamera) {
  auto* x0 = control<QSlider>(*window, "trb_CropX0");
  auto* box = control<QGroupBox>(*window, "grb_CropBox");
  ASSERT_EQ(x0->value(), 0);
  ASSERT_EQ(control<QSlider>(*window, "trb_CropX1")->value(), 39);
  ASSERT_FALSE(box->isChecked());
  // Along +Z the face x = 0 shows at the panel's left edge, halfway down.
  const QWidget* panel = canvas();
  const QPointF face(0.0, panel->height() * 19.5 / 40.0);
  const Tools::Vector3 before = *window->imagePlane()->ViewDirection();
  drag(face, face + QPointF(panel->width() / 4.0, 0.0), Qt::ShiftModifier);
  EXPECT_TRUE(box->isChecked());
  EXPECT_NEAR(x0->value(), 10, 1);
  EXPECT_TRUE(*window->imagePlane()->ViewDirection() == before) << "the camera stays";
  // A plane's handle sits at the middle of its square.
  control<QCheckBox>(*window, "chb_ClipPlane1")->setChecked(true);
  auto* offset = control<QSlider>(*window, "trb_ClipOffset1");
  offset->setValue(20);
  const QPointF middle(panel->width() * 20.0 / 40.0, panel->height() * 19.5 / 40.0);
  drag(middle, middle + QPointF(-panel->width() / 8.0, 0.0), Qt::ShiftModifier);
  EXPECT_NEAR(offset->value(), 15, 1);
  // A plain drag turns the camera and moves nothing.
  const int x0Now = x0->value();
  drag(QPointF(panel->width() / 2.0, panel->height() / 2.0),
       QPointF(panel->width() * 0.7, panel->height() / 2.0), Qt::NoModifier);
  EXPECT_EQ(x0->value(), x0Now);
  EXPECT_FALSE(*window->imagePlane()->ViewDirection() == before) << "the camera turned";
  // Reset clipping clears the box and the planes.
  control<QListWidget>(*window, "lst_ClipKeepWhole")->item(0)->setCheckState(Qt::Checked);
  QTest::mouseClick(control<QPushButton>(*window, "but_ResetClipping"), Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(x0->value(), 0);
  EXPECT_FALSE(control<QCheckBox>(*window, "chb_ClipPlane1")->isChecked());
  EXPECT_EQ(control<QListWidget>(*window, "lst_ClipKeepWhole")->item(0)->checkState(), Qt::Unchecked);
}

TEST_F(ClippingPanelTest, APlaneFacingTheViewCutsThePicture) {
  ASSERT_TRUE(renderAndWait(*window));
  const QImage whole = canvas()->grab().toImage();
  control<QCheckBox>(*window, "chb_ClipPlane2")->setChecked(true);
  control<QComboBox>(*window, "cob_ClipNormal2")->setCurrentIndex(6);  // facing the view
  auto* offset = control<QSlider>(*window, "trb_ClipOffset2");
  // Along +Z the normal is (0, 0, 1): the offset is a depth in z.
  EXPECT_EQ(offset->minimum(), 0);
  EXPECT_EQ(offset->maximum(), 39);
  offset->setValue(39);
  ASSERT_TRUE(renderAndWait(*window));
  EXPECT_NE(canvas()->grab().toImage(), whole);
}

}  // namespace
}  // namespace Pramo::Testing
