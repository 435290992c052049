#pragma once

#include <memory>
#include <string>

class QOpenGLShaderProgram;

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// The GLSL ray casters: one fragment per ray of the grid, one program per pass. Each follows the
/// software caster's loop of its mode (see RenderMachineGL); what the programs read lives in
/// VolumeTexturesGL and PipelineTableGL.
class RayCasterProgramGL {
 public:
  enum class Pass { Normal = 0, TwoLevel = 1, Importance = 2, Footprint = 3 };

  /// The vertex and fragment sources of a pass (GLSL 3.30 core).
  static std::string vertexSource();
  static std::string fragmentSource(Pass n_Pass);
  /// The linked program of a pass in the current context; throws Pramo::Error with the compiler's
  /// log when it does not compile or link.
  static std::unique_ptr<QOpenGLShaderProgram> build(Pass n_Pass);
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
