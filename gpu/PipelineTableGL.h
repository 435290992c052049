#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

/// What the ray casters know of the objects' pipelines, in the layout of the shaders' uniform
/// block (std140: every member four 32-bit words): the models' kinds and parameters, read from
/// the concrete software models, and the transfer functions as rows of a table. Built on the
/// processor, without OpenGL.
class PipelineTableGL {
 public:
  static constexpr int MAXOBJECTS = 16;

  //! @{ \name the kinds of stages (PipelineGL::kind)
  static constexpr int32_t NONE = -1;
  static constexpr int32_t TABLE = 0, LINEAR = 1;                      // classification
  static constexpr int32_t PHONG = 0, CONTOUR = 1, TONE = 2, MIP = 3;  // shading
  static constexpr int32_t DVR = 0, LMIP = 1;                          // compositing
  //! @}
  //! @{ \name flags (kind[3])
  static constexpr int32_t PRESENT = 1, NEEDGRADIENT = 2, DENSITYPROJECTION = 4, SHADINGTF = 8,
                           CONSTANTDIVISOR = 16, SETTLES = 32;
  //! @}

  /// One object's pipeline (Pipeline in the shaders).
  struct PipelineGL {
    std::array<int32_t, 4> kind{NONE, NONE, NONE, 0};  // classification, shading, compositing, flags
    std::array<int32_t, 4> rows{-1, -1, 0, 0};         // classification row, shading row, whole exponent
    std::array<float, 4> phong{};                      // k_d, k_s, n
    std::array<float, 4> depthCue{};                   // k_1, k_2
    std::array<float, 4> ambient{};                    // (k_a · c_p) rounded to single per channel
    std::array<float, 4> lightOverK1{};
    std::array<float, 4> lightColor{};
    std::array<float, 4> lightDir{};
    std::array<float, 4> halfway{};
    std::array<float, 4> viewDir{};  // w: V · P
    std::array<float, 4> npr{};      // gradient magnitude threshold, k warm / exponent, k cold, KTF
    std::array<float, 4> warm{};
    std::array<float, 4> cold{};
    std::array<float, 4> lmip{};  // threshold, density scope
  };
  static_assert(sizeof(PipelineGL) == 14 * 16, "std140: fourteen vec4 per pipeline");

  /// The table of n_Data's pipelines: object k at entry k (normal casting uses entry 0). Throws
  /// Pramo::Error naming the object for a pipeline the shaders cannot run (a model that is not one
  /// of the system's own, or a transfer function beyond n_MaxWidth densities).
  static PipelineTableGL of(const Volume::DataStructures::VolumeData& n_Data, int n_MaxWidth);

  const std::array<PipelineGL, MAXOBJECTS>& pipelines() const { return m_Pipelines; }
  /// Transfer-function rows: RGBA per density (colour, opacity), width() entries per row.
  const std::vector<float>& rows() const { return m_Rows; }
  /// Per row and density: how many densities up to it have an opacity above 0.
  const std::vector<uint32_t>& visibleCounts() const { return m_VisibleCounts; }
  int width() const { return m_Width; }
  int rowCount() const { return m_RowCount; }

 private:
  std::array<PipelineGL, MAXOBJECTS> m_Pipelines{};
  std::vector<float> m_Rows;
  std::vector<uint32_t> m_VisibleCounts;
  int m_Width = 1;
  int m_RowCount = 0;
};

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
