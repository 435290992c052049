#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "display/OpenGLCanvas.h"
#include "display/OpenGLPanel.h"

namespace Pramo::Testing {

/// Lets queued calls and paint events run.
inline void processEvents(int n_Rounds = 3) {
  for (int i = 0; i < n_Rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

/// What the panel shows now, in device pixels, row 0 at the top.
inline QImage grab(Tools::OpenGLTools::OpenGLPanel& n_Panel) {
  processEvents();
  return n_Panel.grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

/// The pixel at logical panel coordinates (origin top left).
inline QColor pixelAt(const QImage& n_Image, const Tools::OpenGLTools::OpenGLPanel& n_Panel, double n_X,
                      double n_Y) {
  const double ratio = n_Panel.devicePixelRatioF();
  return n_Image.pixelColor(static_cast<int>(n_X * ratio), static_cast<int>(n_Y * ratio));
}

inline bool sameColor(const QColor& a, const QColor& b, int n_Tolerance = 2) {
  return std::abs(a.red() - b.red()) <= n_Tolerance && std::abs(a.green() - b.green()) <= n_Tolerance &&
         std::abs(a.blue() - b.blue()) <= n_Tolerance;
}

/// A frame buffer of R × R pixels whose first row (y = 0) is red and every other row blue.
inline std::shared_ptr<std::vector<uint8_t>> firstRowRedFrameBuffer(int n_Resolution) {
  auto buffer = std::make_shared<std::vector<uint8_t>>(3u * n_Resolution * n_Resolution, 0);
  for (int y = 0; y < n_Resolution; ++y)
    for (int x = 0; x < n_Resolution; ++x) {
      uint8_t* p = buffer->data() + 3 * (y * n_Resolution + x);
      if (y == 0) {
        p[0] = 255;
      } else {
        p[2] = 255;
      }
    }
  return buffer;
}

/// A frame buffer with its top half (first rows) red and its bottom half green.
inline std::shared_ptr<std::vector<uint8_t>> halvesFrameBuffer(int n_Resolution) {
  auto buffer = std::make_shared<std::vector<uint8_t>>(3u * n_Resolution * n_Resolution, 0);
  for (int y = 0; y < n_Resolution; ++y)
    for (int x = 0; x < n_Resolution; ++x)
      buffer->at(3 * (y * n_Resolution + x) + (y < n_Resolution / 2 ? 0 : 1)) = 255;
  return buffer;
}

/// Gives a canvas of side n_Length the proxy cube (side lengths relative to the canvas) and the
/// light arrow in its usual rest position, following the plane and the light.
inline void addProxyAndLight(OpenGLCanvas& n_Canvas, int n_Length, const std::array<float, 3>& n_RelLength,
                             std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> n_Plane,
                             std::shared_ptr<VolumeRenderer::RenderPrimitives::Light> n_Light) {
  using Tools::Matrix4;
  n_Canvas.createProxyObjectGL(n_Length, n_RelLength);
  n_Canvas.createLightObjectGL(static_cast<int16_t>(n_Length), n_Light,
                               Matrix4::MultiplyMatices(Matrix4::CreateRotZMatrix(std::numbers::pi / 2),
                                                        Matrix4::CreateRotYMatrix(std::numbers::pi / 2)));
  n_Canvas.ImagePlaneModel(std::move(n_Plane));
  n_Canvas.LightModel(std::move(n_Light));
}

/// The window as it looks on the screen, its OpenGL panel (if any) included: a plain grab shows
/// the window's background where the panel's clear colour has alpha 0, which the screen ignores.
inline QImage windowPicture(QWidget& n_Window, Tools::OpenGLTools::OpenGLPanel* n_Panel = nullptr) {
  QImage picture = n_Window.grab().toImage().convertToFormat(QImage::Format_RGB888);
  if (n_Panel != nullptr) {
    QPainter painter(&picture);
    const QRect visible = n_Panel->visibleRegion().boundingRect();
    const QImage shown = grab(*n_Panel);
    painter.drawImage(
        QRect(n_Panel->mapTo(&n_Window, visible.topLeft()), visible.size()), shown,
        QRect(visible.topLeft() * shown.devicePixelRatio(), visible.size() * shown.devicePixelRatio()));
  }
  return picture;
}

}  // namespace Pramo::Testing
