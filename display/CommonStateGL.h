#pragma once

#include <array>

namespace Pramo::Tools::OpenGLTools {

/// The state the proxy cube and the light arrow share: clear colour, viewport and projection of
/// an L × L canvas (y growing upwards), depth test, smoothing, clockwise front faces.
void setCommonStateGL(const std::array<float, 3>& n_BackColor, int n_CanvasLength);
/// Colour material on the diffuse colour of both faces, automatic normals, normalisation;
/// switched on after the display lists are compiled.
void enableColorMaterialGL();

}  // namespace Pramo::Tools::OpenGLTools
