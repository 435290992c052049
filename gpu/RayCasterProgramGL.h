#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gpu/PipelineTableGL.h"

class QOpenGLShaderProgram;

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// The GLSL ray casters: one fragment per ray of the grid, one program per pass. Each follows the
/// software caster's loop of its mode (see RenderMachineGL); what the programs read lives in
/// VolumeTexturesGL and PipelineTableGL.
class RayCasterProgramGL {
 public:
  enum class Pass { Normal = 0, TwoLevel = 1, Importance = 2, Footprint = 3 };

  /// What a program is specialised for, as constants of its source: the casting's modes and
  /// shortcuts, and the kinds of stage the pass's objects have (a software rasteriser runs every
  /// branch some lane of a group takes, so the code of a model that no object has must not be
  /// there). The normal pass fixes its one pipeline's kinds and flags as well.
  struct Variant {
    int densityMode = 1;
    int gradientMode = 1;
    int idMode = 0;
    bool filtered = false;
    bool bricks = true;
    bool settle = true;
    /// A crop box or a clip plane cuts.
    bool clipping = false;
    /// By PipelineTableGL's numbers: table, linear; Phong, contour, tone, MIP; DVR, local MIP.
    std::array<bool, 2> classifications{true, true};
    std::array<bool, 4> shadings{true, true, true, true};
    std::array<bool, 2> compositings{true, true};
    /// The normal pass: object 0's kinds and flags, and whether its shading reads the row its
    /// classification reads.
    std::optional<std::array<int32_t, 4>> pipeline;
    bool sameRows = false;

    /// The kinds of the pass's objects (the general object's alone for the normal pass).
    static Variant of(
        Pass n_Pass, const std::array<PipelineTableGL::PipelineGL, PipelineTableGL::MAXOBJECTS>& n_Pipelines);
    /// The source's #define lines.
    std::string defines() const;
  };

  /// The vertex and fragment sources of a pass (GLSL 3.30 core).
  static std::string vertexSource();
  static std::string fragmentSource(Pass n_Pass, const Variant& n_Variant);
  /// The linked program of a pass in the current context; throws Pramo::Error with the compiler's
  /// log when it does not compile or link.
  static std::unique_ptr<QOpenGLShaderProgram> build(Pass n_Pass, const Variant& n_Variant);
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
