/*
 * Shows a frame buffer in two independent ways. On screen, Init() sets the OpenGL state and
 * uploads the buffer as a texture, and Draw() paints that texture over the canvas, so Init() has
 * to run first and again after the buffer or a size changes. For files, GetBitmap() resamples a
 * buffer on the CPU into a QImage and uses none of the object's members.
 */
#include "display/DrawModelGLSW.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace Pramo::Tools::OpenGLTools {

DrawModelGLSW::DrawModelGLSW() = default;

DrawModelGLSW::DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, int16_t n_TextureWidth,
                             int16_t n_TextureHeight, FrameBufferPtr n_FrameBuffer,
                             const Color& n_CanvasBackColor)
    : m_CanvasWidth(n_CanvasWidth),
      m_CanvasHeight(n_CanvasHeight),
      m_TextureWidth(n_TextureWidth),
      m_TextureHeight(n_TextureHeight),
      m_FrameBuffer(std::move(n_FrameBuffer)),
      m_CanvasBackColor(Tools::toChannels(n_CanvasBackColor)) {}

DrawModelGLSW::DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, const Color& n_CanvasBackColor)
    : m_CanvasWidth(n_CanvasWidth),
      m_CanvasHeight(n_CanvasHeight),
      m_CanvasBackColor(Tools::toChannels(n_CanvasBackColor)) {}

DrawModelGLSW::DrawModelGLSW(int16_t n_CanvasWidth, int16_t n_CanvasHeight, int16_t n_TextureWidth,
                             int16_t n_TextureHeight)
    : m_CanvasWidth(n_CanvasWidth),
      m_CanvasHeight(n_CanvasHeight),
      m_TextureWidth(n_TextureWidth),
      m_TextureHeight(n_TextureHeight) {}

DrawModelGLSW::~DrawModelGLSW() {
  // Without an upload no GL call is made, so a draw model that never met a context dies quietly.
  if (m_ResultTex != 0 && glIsTexture(m_ResultTex)) {
    const GLuint tex = m_ResultTex;
    glDeleteTextures(1, &tex);
  }
}

void DrawModelGLSW::CanvasBackColor(const Color& n_Color) { m_CanvasBackColor = Tools::toChannels(n_Color); }

void DrawModelGLSW::Init() {
  glViewport(0, 0, m_CanvasWidth, m_CanvasHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are swapped so that y grows downwards: buffer row 0, at texture coordinate 0,
  // lands on the upper edge of the canvas.
  gluOrtho2D(0.0, static_cast<GLdouble>(m_CanvasWidth), static_cast<GLdouble>(m_CanvasHeight), 0.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glClearColor(m_CanvasBackColor[0], m_CanvasBackColor[1], m_CanvasBackColor[2], 0.0f);

  // The proxy and arrow callbacks share the panel and leave these switched on.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_AUTO_NORMAL);
  glDisable(GL_NORMALIZE);

  // Init() can run many times on one object; the texture of the previous run is released here,
  // before its name is overwritten below.
  if (m_ResultTex != 0 && glIsTexture(m_ResultTex)) {
    const GLuint old = m_ResultTex;
    glDeleteTextures(1, &old);
  }

  // Rows of the buffer follow each other without padding. With the default alignment of 4, a
  // texture 5 pixels wide (15 bytes a row) would be read in steps of 16 and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // This filter samples the smaller levels as well, so the texture needs a full mipmap chain, not
  // just a base image.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

  // Nothing to upload yet: the texture name stays, holding no image.
  if (m_FrameBuffer && m_TextureWidth > 0 && m_TextureHeight > 0 &&
      m_FrameBuffer->size() >= size_t{3} * size_t(m_TextureWidth) * size_t(m_TextureHeight)) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, m_TextureWidth, m_TextureHeight, GL_RGB, GL_UNSIGNED_BYTE,
                      m_FrameBuffer->data());
  }
  m_ResultTex = tex;
}

void DrawModelGLSW::Draw() {
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  // Replace mode shows the texture's colours as they are, not multiplied by the current colour
  // another callback may have set.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, m_ResultTex);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const auto w = static_cast<GLdouble>(m_CanvasWidth);
  const auto h = static_cast<GLdouble>(m_CanvasHeight);
  glBegin(GL_QUADS);
  glTexCoord2d(0.0, 0.0);
  glVertex2d(0.0, 0.0);
  glTexCoord2d(1.0, 0.0);
  glVertex2d(w, 0.0);
  glTexCoord2d(1.0, 1.0);
  glVertex2d(w, h);
  glTexCoord2d(0.0, 1.0);
  glVertex2d(0.0, h);
  glEnd();
  glPopMatrix();

  glFlush();
  // Texturing is switched off again so that it does not leak into other callbacks drawing in the
  // same context.
  glDisable(GL_TEXTURE_2D);
}

QImage DrawModelGLSW::GetBitmap(const Interfaces::FrameBuffer& n_FrameBuffer, int32_t n_CanvasWidth,
                                int32_t n_CanvasHeight, int32_t n_Resolution) {
  QImage image(n_CanvasWidth, n_CanvasHeight, QImage::Format_RGB888);
  // The resolution a picture file records is fixed (what Qt takes without a screen, 100 dots per
  // inch), so that the file does not depend on the screen it was saved from.
  image.setDotsPerMeterX(BITMAPDOTSPERMETER);
  image.setDotsPerMeterY(BITMAPDOTSPERMETER);
  if (image.isNull() || n_Resolution <= 0) return image;
  // The width alone sets the scale for both axes. That is why the height may not exceed the width:
  // a taller canvas would ask for rows past the end of the buffer.
  const double ratio = static_cast<double>(n_CanvasWidth) / static_cast<double>(n_Resolution);
  const size_t res = static_cast<size_t>(n_Resolution);
  const uint8_t* fb = n_FrameBuffer.data();

  if (ratio >= 1.0) {
    for (int32_t y = 0; y < n_CanvasHeight; ++y) {
      // Enlarging: each canvas pixel takes the source pixel it falls into. With resolution 100 and
      // width 300 the ratio is 3, so pixel 7 reads source 2 and pixel 299 reads source 99, the
      // last.
      const auto sy = static_cast<size_t>(std::floor(static_cast<double>(y) / ratio));
      // Fetched for each row because QImage pads its lines to 4 bytes, so they are not simply 3 ×
      // width apart.
      uchar* line = image.scanLine(y);
      for (int32_t x = 0; x < n_CanvasWidth; ++x) {
        const auto sx = static_cast<size_t>(std::floor(static_cast<double>(x) / ratio));
        const uint8_t* p = fb + 3 * (sy * res + sx);
        line[3 * x + 0] = p[0];
        line[3 * x + 1] = p[1];
        line[3 * x + 2] = p[2];
      }
    }
    return image;
  }

  const double f = 1.0 / ratio;
  for (int32_t y = 0; y < n_CanvasHeight; ++y) {
    const auto y0 = static_cast<size_t>(std::floor(static_cast<double>(y) * f));
    // Shrinking: the upper bound is exclusive, and blocks may differ in size. With resolution 500
    // and width 200, f is 2.5: pixel 0 averages sources 0 to 1, pixel 1 sources 2 to 4, pixel 2
    // sources 5 to 6.
    const auto y1 = static_cast<size_t>(std::floor(static_cast<double>(y) * f + f));
    uchar* line = image.scanLine(y);
    for (int32_t x = 0; x < n_CanvasWidth; ++x) {
      const auto x0 = static_cast<size_t>(std::floor(static_cast<double>(x) * f));
      const auto x1 = static_cast<size_t>(std::floor(static_cast<double>(x) * f + f));
      uint64_t sum[3] = {0, 0, 0};
      uint64_t count = 0;
      for (size_t sy = y0; sy < y1; ++sy) {
        for (size_t sx = x0; sx < x1; ++sx) {
          const uint8_t* p = fb + 3 * (sy * res + sx);
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          ++count;
        }
      }
      for (int c = 0; c < 3; ++c) {
        // An empty block gives black instead of a division by zero.
        const double mean = count == 0 ? 0.0 : static_cast<double>(sum[c]) / static_cast<double>(count);
        // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5
        // becomes 4. A mean of bytes cannot exceed 255, so the cast loses nothing.
        line[3 * x + c] = static_cast<uchar>(std::nearbyint(mean));
      }
    }
  }
  return image;
}

}  // namespace Pramo::Tools::OpenGLTools
