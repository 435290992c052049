// Normal and two-level casting in packets: the positions a ray does not skip are read, classified
// and shaded several at a time, one vector lane each (Phong, and with shadingPackets contour and
// tone), then composited one by one in order; the ray stops at the first that ends it. Every lane
// does the scalar casters' IEEE operations in their order
// (separate multiplies and adds, never a fused multiply-add), so the pixels are the same bytes.
// Compiled once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/PacketCaster.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <variant>

#include "math/ScaledPower.h"
#include "render/Casters.h"
#include "volume/Transferfunction.h"

HWY_BEFORE_NAMESPACE();
namespace Pramo::VolumeRenderer::SWVolumeRenderer::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using RenderCalculations::FastInterpolationSW;
using RenderCalculations::MarchPoint;

// Eight doubles where the vectors hold them (AVX-512), four with AVX2.
constexpr size_t MAXLANES = 8;
using D = hn::CappedTag<double, MAXLANES>;
using DF = hn::Rebind<float, D>;
using VD = hn::Vec<D>;
using VF = hn::Vec<DF>;

/// What a packet of positions gives per lane: the density, the gradient's squared and scaled
/// length, the classification's opacity, and the colour its shading gives (and the opacity, where
/// the shading sets it: contour).
struct PacketResult {
  HWY_ALIGN double squared[MAXLANES];
  HWY_ALIGN double scaled[MAXLANES];
  HWY_ALIGN float opacity[MAXLANES];
  HWY_ALIGN float shadedOpacity[MAXLANES];
  HWY_ALIGN float color[3][MAXLANES];
  uint16_t density[MAXLANES];
};

/// n_Get(l) for each lane l, as a vector of floats. Built in registers for AVX2 and AVX-512: a
/// vector load of values just stored one by one would wait for the stores to retire.
template <class Get, class DFt = DF>
HWY_INLINE hn::Vec<DFt> floatLanes(const Get& n_Get) {
  // Dependent, so that the branches of other targets are not compiled.
  using VF [[maybe_unused]] = hn::Vec<DFt>;
#if HWY_TARGET == HWY_AVX3
  if constexpr (sizeof(VF) == 32) {
    return VF{_mm256_setr_ps(n_Get(0), n_Get(1), n_Get(2), n_Get(3), n_Get(4), n_Get(5), n_Get(6), n_Get(7))};
  } else
#endif
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
      if constexpr (sizeof(VF) == 16) {
    return VF{_mm_setr_ps(n_Get(0), n_Get(1), n_Get(2), n_Get(3))};
  } else
#endif
  {
    const DFt df;
    HWY_ALIGN float values[MAXLANES];
    for (size_t l = 0; l < hn::Lanes(df); ++l) values[l] = n_Get(l);
    return hn::Load(df, values);
  }
}

/// A transfer function's arrays as the shading models read them.
struct TableColors {
  const float* channels[3] = {nullptr, nullptr, nullptr};
  size_t count = 0;
  const float* opacities = nullptr;
  size_t opacityCount = 0;

  explicit TableColors(const Volume::DataStructures::Transferfunction* n_TF) {
    if (n_TF == nullptr) return;
    const auto& arrays = n_TF->ColorFrequency();
    count = arrays[2].size();
    for (int c = 0; c < 3; ++c) channels[c] = arrays[c].data();
    opacities = n_TF->OpacityFrequency().data();
    opacityCount = n_TF->OpacityFrequency().size();
  }
  /// Channel n_Channel of each lane's density, black beyond the arrays.
  HWY_INLINE VF colors(int n_Channel, const uint16_t* n_Density) const {
    return floatLanes(
        [&](size_t l) { return count > n_Density[l] ? channels[n_Channel][n_Density[l]] : 0.0f; });
  }
};

/// The per-ray constants of the Phong model.
struct PhongConstants {
  bool hasView = false;
  double view[3] = {0.0, 0.0, 0.0};
  double viewDotPlane = 0.0;
  double light[3] = {0.0, 0.0, 0.0};
  double halfway[3] = {0.0, 0.0, 0.0};
  float ambient[3] = {0.0f, 0.0f, 0.0f};
  float lightColor[3] = {0.0f, 0.0f, 0.0f};
  double k_d = 0.0, k_s = 0.0, n = 0.0, k_1 = 0.0, k_2 = 0.0;
  const double* lightOverK1 = nullptr;
  int whole = 0;
  TableColors table;

  explicit PhongConstants(const ShadingModels::PhongShadingModelSW& n_Phong)
      : table(n_Phong.TransferFunc().get()) {
    if (const auto& v = n_Phong.ViewingDirection()) {
      hasView = true;
      view[0] = v->X(), view[1] = v->Y(), view[2] = v->Z();
      viewDotPlane = v->dotProd(n_Phong.ImagePlanePoint());
    }
    const auto& l = n_Phong.LightDirection();
    light[0] = l.X(), light[1] = l.Y(), light[2] = l.Z();
    const auto& h = n_Phong.HalfwayVector();
    halfway[0] = h.X(), halfway[1] = h.Y(), halfway[2] = h.Z();
    const auto& cp = n_Phong.LightColorArray();
    for (int c = 0; c < 3; ++c) {
      lightColor[c] = cp[c];
      ambient[c] = static_cast<float>(n_Phong.Ambient() * cp[c]);
    }
    k_d = n_Phong.Diffuse(), k_s = n_Phong.Specular(), n = n_Phong.SpExponent();
    k_1 = n_Phong.DepthK1(), k_2 = n_Phong.DepthK2();
    if (const auto* q = n_Phong.constantLightOverDivisor()) lightOverK1 = q->data();
    whole = n_Phong.wholeExponent();
  }
};

/// The per-ray constants of the contour model.
struct ContourConstants {
  bool hasView = false;
  double view[3] = {0.0, 0.0, 0.0};
  double threshold = 0.0;
  double exponent = 0.0;
  int whole = 0;
  float base[3] = {0.0f, 0.0f, 0.0f};
  float ktf = 0.0f;
  bool hasTable = false;
  TableColors table;

  explicit ContourConstants(const ShadingModels::ContourShadingModelSW& n_Contour)
      : threshold(n_Contour.ContourGradientMagnitudeThreshold()),
        exponent(n_Contour.Exponent()),
        whole(n_Contour.wholeExponent()),
        ktf(n_Contour.ContourKTF()),
        hasTable(n_Contour.TransferFunc() != nullptr),
        table(n_Contour.TransferFunc().get()) {
    if (const auto& v = n_Contour.ViewDirection()) {
      hasView = true;
      view[0] = v->X(), view[1] = v->Y(), view[2] = v->Z();
    }
    for (int c = 0; c < 3; ++c) base[c] = n_Contour.BaseColorArray()[c];
  }
};

/// The per-ray constants of the tone model.
struct ToneConstants {
  double light[3] = {0.0, 0.0, 0.0};
  double threshold = 0.0;
  float kWarm = 0.0f, kCold = 0.0f;
  float warm[3] = {0.0f, 0.0f, 0.0f}, cold[3] = {0.0f, 0.0f, 0.0f};
  float ktf = 0.0f;
  bool hasTable = false;
  TableColors table;

  explicit ToneConstants(const ShadingModels::ToneShadingModelSW& n_Tone)
      : threshold(n_Tone.ToneGradientMagnitudeThreshold()),
        kWarm(static_cast<float>(n_Tone.ToneKWarm())),
        kCold(static_cast<float>(n_Tone.ToneKCold())),
        ktf(n_Tone.ToneKTF()),
        hasTable(n_Tone.TransferFunc() != nullptr),
        table(n_Tone.TransferFunc().get()) {
    const auto& l = n_Tone.LightDirection();
    light[0] = l.X(), light[1] = l.Y(), light[2] = l.Z();
    for (int c = 0; c < 3; ++c) warm[c] = n_Tone.WarmColorArray()[c], cold[c] = n_Tone.ColdColorArray()[c];
  }
};

/// The lanes of n_Mask as bits (bit l: lane l), without a branch per lane: which lanes are set
/// is data, and a mispredicted branch per packet costs more than the packet's arithmetic.
template <class Dt, class Mask>
HWY_INLINE uint32_t laneBits(Dt d, Mask n_Mask) {
  uint8_t bits[8] = {};
  hn::StoreMaskBits(d, n_Mask, bits);
  return bits[0];
}

/// Tools::scaledPowerAsFloat(n_Factor, base, n_Exponent, n_Whole) of each lane of n_Base in
/// n_Lanes (a bit per lane) into n_Out: by repeated squaring where the float it gives is certain,
/// else by the scalar function.
HWY_INLINE void scaledPowers(double n_Factor, VD n_Base, double n_Exponent, int n_Whole, uint32_t n_Lanes,
                             float* n_Out) {
  const D d;
  const DF df;
  const size_t K = hn::Lanes(d);
  HWY_ALIGN double bases[MAXLANES];
  hn::Store(n_Base, d, bases);
  uint32_t scalar = n_Lanes;
  if (n_Whole >= 1 && n_Whole <= 64 && std::isfinite(n_Factor)) {
    VD power = hn::Set(d, 1.0), square = n_Base;
    for (int m = n_Whole;;) {
      if ((m & 1) != 0) power = hn::Mul(power, square);
      m >>= 1;
      if (m == 0) break;
      square = hn::Mul(square, square);
    }
    const VD scaled = hn::Mul(hn::Set(d, n_Factor), power);
    const VD size = hn::Abs(scaled);
    const VD spread = hn::Mul(size, hn::Set(d, (2.0 * n_Whole + 16.0) * 0x1p-53));
    const auto low = hn::DemoteTo(df, hn::Sub(scaled, spread));
    const auto high = hn::DemoteTo(df, hn::Add(scaled, spread));
    auto certain = hn::And(hn::Not(hn::Eq(n_Base, hn::Zero(d))), hn::Le(hn::Abs(n_Base), hn::Set(d, 2.0)));
    certain = hn::And(certain, hn::Ge(hn::Abs(power), hn::Set(d, 0x1p-900)));
    certain = hn::And(certain, hn::Ge(size, hn::Set(d, 0x1p-900)));
    certain = hn::And(certain, hn::Le(size, hn::Set(d, 0x1p900)));
    hn::Store(low, df, n_Out);
    // The lanes wanted where the float is not certain (rarely any).
    scalar &= ~(laneBits(d, certain) & laneBits(df, hn::Eq(low, high)));
  } else {
    for (size_t l = 0; l < K; ++l) n_Out[l] = 0.0f;
  }
  for (; scalar != 0; scalar &= scalar - 1) {
    const int l = __builtin_ctz(scalar);
    n_Out[l] = Tools::scaledPowerAsFloat(n_Factor, bases[l], n_Exponent, n_Whole);
  }
}

/// A packet's weights and reads: the first n_Count entries of n_Points (every one inside the grid,
/// n_Corners their corner gradients as CastContext::gradientCorners gives them; lanes beyond repeat
/// the first), their positions, the weighted sums of the corners' gradients and their squared
/// length (also into n_Result), and the weighted sum of the densities. (A template, so that the
/// branches of other targets are not compiled; the vectors are locals of the caller, not members of
/// an aggregate, so that they stay in registers.)
template <class Dt = D>
HWY_INLINE void readPacket(const CastContext& c, const MarchPoint* n_Points, const float* const* n_Corners,
                           size_t n_Count, PacketResult& n_Result, VD& x, VD& y, VD& z, VD& n_S0, VD& n_S1,
                           VD& n_S2, VD& n_Squared, VD& n_DensitySum) {
  const Dt d;
  const hn::Rebind<float, Dt> df;
  const hn::Rebind<int32_t, Dt> di;
  using VD = hn::Vec<Dt>;
  const size_t K = hn::Lanes(d);
  const auto& fast = c.grid.fast;
  const size_t row = fast.row(), slice = fast.slice();
  const size_t offsets[8] = {0, 1, row, row + 1, slice, slice + 1, slice + row, slice + row + 1};
  const size_t gRow = c.gradientRow, gSlice = c.gradientSlice;
  // In floats from corner 0's gradient.
  const size_t gradientOffsets[8] = {0,
                                     3,
                                     3 * gRow,
                                     3 * (gRow + 1),
                                     3 * gSlice,
                                     3 * (gSlice + 1),
                                     3 * (gSlice + gRow),
                                     3 * (gSlice + gRow + 1)};

  size_t bases[MAXLANES];
  const float* corners[MAXLANES];
  const MarchPoint* lanes[MAXLANES];
  for (size_t l = 0; l < K; ++l) {
    const size_t from = l < n_Count ? l : 0;
    lanes[l] = &n_Points[from];
    bases[l] = lanes[l]->cell.base;
    corners[l] = n_Corners[from];
  }
  const uint16_t* voxels = fast.words();
  VD xd, yd, zd;
#if HWY_TARGET == HWY_AVX3
  if constexpr (sizeof(VD) == 64) {
    const MarchPoint* const* p = lanes;
    const auto axis = [&](auto n_Get) {
      return _mm512_setr_pd(n_Get(*p[0]), n_Get(*p[1]), n_Get(*p[2]), n_Get(*p[3]), n_Get(*p[4]),
                            n_Get(*p[5]), n_Get(*p[6]), n_Get(*p[7]));
    };
    const auto corner = [&](auto n_Get) {
      return _mm512_cvtepi32_pd(_mm256_setr_epi32(n_Get(*p[0]), n_Get(*p[1]), n_Get(*p[2]), n_Get(*p[3]),
                                                  n_Get(*p[4]), n_Get(*p[5]), n_Get(*p[6]), n_Get(*p[7])));
    };
    x = VD{axis([](const MarchPoint& q) { return q.position.X(); })};
    y = VD{axis([](const MarchPoint& q) { return q.position.Y(); })};
    z = VD{axis([](const MarchPoint& q) { return q.position.Z(); })};
    xd = VD{corner([](const MarchPoint& q) { return q.cell.xd; })};
    yd = VD{corner([](const MarchPoint& q) { return q.cell.yd; })};
    zd = VD{corner([](const MarchPoint& q) { return q.cell.zd; })};
  } else
#endif
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
      if constexpr (sizeof(VD) == 32) {
    // Built in registers: a vector load of values just stored one by one would wait for the
    // stores to retire.
    const MarchPoint &p0 = *lanes[0], &p1 = *lanes[1], &p2 = *lanes[2], &p3 = *lanes[3];
    x = VD{_mm256_setr_pd(p0.position.X(), p1.position.X(), p2.position.X(), p3.position.X())};
    y = VD{_mm256_setr_pd(p0.position.Y(), p1.position.Y(), p2.position.Y(), p3.position.Y())};
    z = VD{_mm256_setr_pd(p0.position.Z(), p1.position.Z(), p2.position.Z(), p3.position.Z())};
    xd = VD{_mm256_cvtepi32_pd(_mm_setr_epi32(p0.cell.xd, p1.cell.xd, p2.cell.xd, p3.cell.xd))};
    yd = VD{_mm256_cvtepi32_pd(_mm_setr_epi32(p0.cell.yd, p1.cell.yd, p2.cell.yd, p3.cell.yd))};
    zd = VD{_mm256_cvtepi32_pd(_mm_setr_epi32(p0.cell.zd, p1.cell.zd, p2.cell.zd, p3.cell.zd))};
  } else
#endif
  {
    HWY_ALIGN double px[MAXLANES], py[MAXLANES], pz[MAXLANES];
    HWY_ALIGN int32_t cx[MAXLANES], cy[MAXLANES], cz[MAXLANES];
    for (size_t l = 0; l < K; ++l) {
      const MarchPoint& p = *lanes[l];
      px[l] = p.position.X(), py[l] = p.position.Y(), pz[l] = p.position.Z();
      cx[l] = p.cell.xd, cy[l] = p.cell.yd, cz[l] = p.cell.zd;
    }
    x = hn::Load(d, px), y = hn::Load(d, py), z = hn::Load(d, pz);
    xd = hn::PromoteTo(d, hn::Load(di, cx)), yd = hn::PromoteTo(d, hn::Load(di, cy));
    zd = hn::PromoteTo(d, hn::Load(di, cz));
  }
  const VD one = hn::Set(d, 1.0);
  // The axis weights and the corner weights, as the interpolators form them.
  const VD wx[2] = {hn::Sub(hn::Add(xd, one), x), hn::Sub(x, xd)};
  const VD wy[2] = {hn::Sub(hn::Add(yd, one), y), hn::Sub(y, yd)};
  const VD wz[2] = {hn::Sub(hn::Add(zd, one), z), hn::Sub(z, zd)};
  const VD wxy[4] = {hn::Mul(wx[0], wy[0]), hn::Mul(wx[1], wy[0]), hn::Mul(wx[0], wy[1]),
                     hn::Mul(wx[1], wy[1])};
  VD w[8];
  for (int k = 0; k < 8; ++k) w[k] = hn::Mul(wxy[k & 3], wz[k >> 2]);
  // The shading's depth is taken where the sample lies in render units.
  if (c.pass->anisotropic) {
    x = hn::Mul(x, hn::Set(d, c.pass->scale[0]));
    y = hn::Mul(y, hn::Set(d, c.pass->scale[1]));
    z = hn::Mul(z, hn::Set(d, c.pass->scale[2]));
  }

  // The corners' stored gradients and densities, per corner and component a vector over the lanes.
  // Corners 2p and 2p + 1 are neighbours in memory.
  VD gradient[8][3], density[8];
#if HWY_TARGET == HWY_AVX3
  if constexpr (sizeof(VD) == 64) {
    for (int pair = 0; pair < 4; ++pair) {
      // As with four lanes below, transposed eight by eight.
      __m256 r[8];
      int32_t words[8];
      for (int l = 0; l < 8; ++l) {
        r[l] = _mm256_loadu_ps(corners[l] + gradientOffsets[2 * pair]);
        std::memcpy(&words[l], voxels + bases[l] + offsets[2 * pair], sizeof(int32_t));
      }
      __m256 t[8], u[8];
      for (int q = 0; q < 4; ++q) {
        t[2 * q] = _mm256_unpacklo_ps(r[2 * q], r[2 * q + 1]);
        t[2 * q + 1] = _mm256_unpackhi_ps(r[2 * q], r[2 * q + 1]);
      }
      for (int h = 0; h < 2; ++h) {
        // u[4h + e]: floats e and e + 4 of lanes 4h … 4h + 3.
        u[4 * h] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0x44);
        u[4 * h + 1] = _mm256_shuffle_ps(t[4 * h], t[4 * h + 2], 0xEE);
        u[4 * h + 2] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0x44);
        u[4 * h + 3] = _mm256_shuffle_ps(t[4 * h + 1], t[4 * h + 3], 0xEE);
      }
      // Float e of every lane.
      const auto element = [&](int e) {
        // The selector must be an immediate, which an unoptimised build cannot see through.
        const __m256 low = u[e & 3], high = u[4 + (e & 3)];
        return _mm512_cvtps_pd(e < 4 ? _mm256_permute2f128_ps(low, high, 0x20)
                                     : _mm256_permute2f128_ps(low, high, 0x31));
      };
      for (int a = 0; a < 3; ++a) {
        gradient[2 * pair][a] = VD{element(a)};
        gradient[2 * pair + 1][a] = VD{element(3 + a)};
      }
      const __m256i both = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
      const __m256i mask = _mm256_set1_epi32(0x0FFF);
      density[2 * pair] = VD{_mm512_cvtepi32_pd(_mm256_and_si256(both, mask))};
      density[2 * pair + 1] = VD{_mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(both, 16), mask))};
    }
  } else
#endif
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
      if constexpr (sizeof(VD) == 32) {
    for (int pair = 0; pair < 4; ++pair) {
      // Six floats of the two corners (and two more, inside the array's padding at its end).
      __m256 lane[4];
      size_t index[4];
      for (int l = 0; l < 4; ++l) {
        index[l] = bases[l] + offsets[2 * pair];
        lane[l] = _mm256_loadu_ps(corners[l] + gradientOffsets[2 * pair]);
      }
      const auto wordPair = [&](int l) {
        int32_t pairOfWords;
        std::memcpy(&pairOfWords, voxels + index[l], sizeof(int32_t));
        return pairOfWords;
      };
      // Transposed: t0 = the lanes' first floats, and so on.
      const __m256 a = _mm256_unpacklo_ps(lane[0], lane[1]), b = _mm256_unpackhi_ps(lane[0], lane[1]);
      const __m256 c2 = _mm256_unpacklo_ps(lane[2], lane[3]), e = _mm256_unpackhi_ps(lane[2], lane[3]);
      const __m256 t0 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(c2)));
      const __m256 t1 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(c2)));
      const __m256 t2 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(b), _mm256_castps_pd(e)));
      const __m256 t3 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(b), _mm256_castps_pd(e)));
      // Low halves: floats 0…3 of each lane, high halves: floats 4…7.
      gradient[2 * pair][0] = VD{_mm256_cvtps_pd(_mm256_castps256_ps128(t0))};
      gradient[2 * pair][1] = VD{_mm256_cvtps_pd(_mm256_castps256_ps128(t1))};
      gradient[2 * pair][2] = VD{_mm256_cvtps_pd(_mm256_castps256_ps128(t2))};
      gradient[2 * pair + 1][0] = VD{_mm256_cvtps_pd(_mm256_castps256_ps128(t3))};
      gradient[2 * pair + 1][1] = VD{_mm256_cvtps_pd(_mm256_extractf128_ps(t0, 1))};
      gradient[2 * pair + 1][2] = VD{_mm256_cvtps_pd(_mm256_extractf128_ps(t1, 1))};
      const __m128i words = _mm_setr_epi32(wordPair(0), wordPair(1), wordPair(2), wordPair(3));
      const __m128i mask = _mm_set1_epi32(0x0FFF);
      density[2 * pair] = VD{_mm256_cvtepi32_pd(_mm_and_si128(words, mask))};
      density[2 * pair + 1] = VD{_mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(words, 16), mask))};
    }
  } else
#endif
  {
    HWY_ALIGN float g[8][3][MAXLANES];
    HWY_ALIGN int32_t words[8][MAXLANES];
    for (size_t l = 0; l < K; ++l)
      for (int k = 0; k < 8; ++k) {
        const size_t index = bases[l] + offsets[k];
        const float* corner = corners[l] + gradientOffsets[k];
        g[k][0][l] = corner[0], g[k][1][l] = corner[1], g[k][2][l] = corner[2];
        words[k][l] = voxels[index] & 0x0FFF;
      }
    for (int k = 0; k < 8; ++k) {
      for (int a = 0; a < 3; ++a) gradient[k][a] = hn::PromoteTo(d, hn::Load(df, g[k][a]));
      density[k] = hn::PromoteTo(d, hn::Load(di, words[k]));
    }
  }

  // The stored gradients' weighted sums and their squared length, the densities' weighted sum.
  VD s[3] = {hn::Zero(d), hn::Zero(d), hn::Zero(d)};
  for (int k = 0; k < 8; ++k)
    for (int a = 0; a < 3; ++a) s[a] = hn::Add(s[a], hn::Mul(w[k], gradient[k][a]));
  const RenderPass& pass = *c.pass;
  // In render units, as CastContext::gradientSums gives them.
  if (pass.anisotropic)
    for (int a = 0; a < 3; ++a) s[a] = hn::Div(s[a], hn::Set(d, pass.scale[a]));
  n_Squared = hn::Add(hn::Add(hn::Mul(s[0], s[0]), hn::Mul(s[1], s[1])), hn::Mul(s[2], s[2]));
  hn::Store(n_Squared, d, n_Result.squared);
  VD sum = hn::Zero(d);
  for (int k = 0; k < 8; ++k) sum = hn::Add(sum, hn::Mul(w[k], density[k]));
  n_S0 = s[0], n_S1 = s[1], n_S2 = s[2];
  n_DensitySum = sum;
}

/// The densities, rounded to the nearest whole number (ties to even: the sums are non-negative and
/// far below 2^51), into n_Result.
HWY_INLINE void roundDensities(VD n_DensitySum, PacketResult& n_Result) {
  const D d;
  const VD two52 = hn::Set(d, 4503599627370496.0);
  HWY_ALIGN double rounded[MAXLANES];
  hn::Store(hn::Sub(hn::Add(n_DensitySum, two52), two52), d, rounded);
  for (size_t l = 0; l < hn::Lanes(d); ++l) n_Result.density[l] = static_cast<uint16_t>(rounded[l]);
}

/// The gradient of the sums: its length once, the unit normal, the scaled length (also into
/// n_Result).
HWY_INLINE void formGradient(VD n_S0, VD n_S1, VD n_S2, VD n_Squared, double n_Scale, PacketResult& n_Result,
                             VD& n_N0, VD& n_N1, VD& n_N2, VD& n_Scaled) {
  const D d;
  const VD length = hn::Sqrt(n_Squared);
  n_Scaled = hn::Div(length, hn::Set(d, n_Scale));
  hn::Store(n_Scaled, d, n_Result.scaled);
  // As the scalar `!=`, true for NaN (Highway's Ne is false there).
  const auto nonzero = hn::Not(hn::Eq(length, hn::Zero(d)));
  n_N0 = hn::IfThenElse(nonzero, hn::Div(n_S0, length), n_S0);
  n_N1 = hn::IfThenElse(nonzero, hn::Div(n_S1, length), n_S1);
  n_N2 = hn::IfThenElse(nonzero, hn::Div(n_S2, length), n_S2);
}

/// N·v, as Vector3::dotProd forms it.
HWY_INLINE VD dot(VD n_N0, VD n_N1, VD n_N2, const double (&n_V)[3]) {
  const D d;
  return hn::Add(hn::Add(hn::Mul(n_N0, hn::Set(d, n_V[0])), hn::Mul(n_N1, hn::Set(d, n_V[1]))),
                 hn::Mul(n_N2, hn::Set(d, n_V[2])));
}

/// Phong shading of the packet (PhongShadingModelSW::doShading lane by lane); n_Lanes the lanes
/// whose colours are used.
HWY_INLINE void shadePhong(VD x, VD y, VD z, VD n0, VD n1, VD n2, const PhongConstants& ph,
                           const uint16_t* n_Density, uint32_t n_Lanes, PacketResult& n_Out) {
  const D d;
  const DF df;
  // The depth, the transfer function's colour, the ambient term, then diffuse and specular where
  // N·L > 0, and the clamp into [0, 1].
  VD depth = hn::Zero(d);
  if (ph.hasView) {
    const VD viewDot =
        hn::Add(hn::Add(hn::Mul(hn::Set(d, ph.view[0]), x), hn::Mul(hn::Set(d, ph.view[1]), y)),
                hn::Mul(hn::Set(d, ph.view[2]), z));
    depth = hn::Sub(viewDot, hn::Set(d, ph.viewDotPlane));
  }
  const auto nl = hn::DemoteTo(df, dot(n0, n1, n2, ph.light));
  const auto lit = hn::Gt(nl, hn::Zero(df));
  VF out[3];
  for (int c3 = 0; c3 < 3; ++c3)
    out[c3] = hn::Mul(hn::Set(df, ph.ambient[c3]), ph.table.colors(c3, n_Density));
  if (!hn::AllFalse(df, lit)) {
    const auto diffuse = hn::DemoteTo(df, hn::Mul(hn::Set(d, ph.k_d), hn::PromoteTo(d, nl)));
    HWY_ALIGN float specular[MAXLANES];
    const uint32_t wanted = laneBits(df, lit);
    scaledPowers(ph.k_s, dot(n0, n1, n2, ph.halfway), ph.n, ph.whole, wanted & n_Lanes, specular);
    const auto sFloat = hn::Add(diffuse, hn::Load(df, specular));
    const VD sDouble = hn::PromoteTo(d, sFloat);
    const VD divisor = hn::Add(hn::Set(d, ph.k_1), hn::Mul(hn::Set(d, ph.k_2), depth));
    const auto finite = hn::Lt(hn::Abs(depth), hn::Set(d, HUGE_VAL));
    for (int c3 = 0; c3 < 3; ++c3) {
      VD q = hn::Div(hn::Set(d, static_cast<double>(ph.lightColor[c3])), divisor);
      if (ph.lightOverK1) q = hn::IfThenElse(finite, hn::Set(d, ph.lightOverK1[c3]), q);
      const auto lightened = hn::DemoteTo(df, hn::Add(hn::PromoteTo(d, out[c3]), hn::Mul(q, sDouble)));
      out[c3] = hn::IfThenElse(lit, lightened, out[c3]);
    }
  }
  const auto oneF = hn::Set(df, 1.0f), zeroF = hn::Zero(df);
  for (int c3 = 0; c3 < 3; ++c3) {
    const auto v = out[c3];
    // Also catches NaN from a zero depth-cue divisor.
    const auto clamped = hn::IfThenElse(hn::Gt(v, oneF), oneF, hn::IfThenElse(hn::Ge(v, zeroF), v, zeroF));
    hn::Store(clamped, df, n_Out.color[c3]);
  }
}

/// Contour shading of the packet (ContourShadingModelSW::doShading lane by lane).
HWY_NOINLINE void shadeContour(VD n0, VD n1, VD n2, VD scaled, const ContourConstants& co,
                               const uint16_t* n_Density, uint32_t n_Lanes, PacketResult& n_Out) {
  const D d;
  const DF df;
  const auto strong = hn::Ge(scaled, hn::Set(d, co.threshold));
  const uint32_t wanted = laneBits(d, strong);
  VF out[3];
  VF opacity = hn::Zero(df);
  const auto strongF = hn::Gt(hn::DemoteTo(df, hn::IfThenElseZero(strong, hn::Set(d, 1.0))), hn::Zero(df));
  if ((wanted & n_Lanes) != 0) {
    const VD nv = co.hasView ? dot(n0, n1, n2, co.view) : hn::Zero(d);
    // float(pow(1 − |N·V|, exponent)).
    HWY_ALIGN float weights[MAXLANES];
    scaledPowers(1.0, hn::Sub(hn::Set(d, 1.0), hn::Abs(nv)), co.exponent, co.whole, wanted & n_Lanes,
                 weights);
    const VF w = hn::IfThenElseZero(strongF, hn::Load(df, weights));
    for (int c3 = 0; c3 < 3; ++c3)
      out[c3] = hn::IfThenElseZero(strongF, hn::Mul(w, hn::Set(df, co.base[c3])));
    opacity = w;
  } else {
    for (int c3 = 0; c3 < 3; ++c3) out[c3] = hn::Zero(df);
  }
  if (co.hasTable) {
    const VF keep = hn::Set(df, 1.0f - co.ktf), mix = hn::Set(df, co.ktf);
    for (int c3 = 0; c3 < 3; ++c3)
      out[c3] = hn::Add(hn::Mul(keep, out[c3]), hn::Mul(mix, co.table.colors(c3, n_Density)));
    // A density beyond the function's arrays reads as black and transparent.
    const TableColors& t = co.table;
    opacity = floatLanes([&](size_t l) {
      const uint16_t density = n_Density[l];
      return density < t.count && density < t.opacityCount ? t.opacities[density] : 0.0f;
    });
  }
  for (int c3 = 0; c3 < 3; ++c3) hn::Store(out[c3], df, n_Out.color[c3]);
  hn::Store(opacity, df, n_Out.shadedOpacity);
}

/// Tone shading of the packet (ToneShadingModelSW::doShading lane by lane).
HWY_NOINLINE void shadeTone(VD n0, VD n1, VD n2, VD scaled, const ToneConstants& to,
                            const uint16_t* n_Density, PacketResult& n_Out) {
  const D d;
  const DF df;
  const auto nl = hn::DemoteTo(df, dot(n0, n1, n2, to.light));
  const auto strong = hn::Ge(scaled, hn::Set(d, to.threshold));
  const auto strongF = hn::Gt(hn::DemoteTo(df, hn::IfThenElseZero(strong, hn::Set(d, 1.0))), hn::Zero(df));
  const auto toned = hn::And(hn::Gt(nl, hn::Zero(df)), strongF);
  // Colour arithmetic in single precision, the weights included.
  const VF t = hn::Div(hn::Add(hn::Set(df, 1.0f), nl), hn::Set(df, 2.0f));
  const VF warmWeight = hn::Mul(t, hn::Set(df, to.kWarm));
  const VF coldWeight = hn::Mul(hn::Sub(hn::Set(df, 1.0f), t), hn::Set(df, to.kCold));
  VF out[3];
  for (int c3 = 0; c3 < 3; ++c3) {
    const VF warm = hn::Mul(warmWeight, hn::Set(df, to.warm[c3]));
    const VF cold = hn::Mul(coldWeight, hn::Set(df, to.cold[c3]));
    out[c3] = hn::IfThenElseZero(toned, hn::Add(warm, cold));
  }
  if (to.hasTable) {
    const VF keep = hn::Set(df, 1.0f - to.ktf), mix = hn::Set(df, to.ktf);
    for (int c3 = 0; c3 < 3; ++c3)
      out[c3] = hn::Add(hn::Mul(keep, out[c3]), hn::Mul(mix, to.table.colors(c3, n_Density)));
  }
  for (int c3 = 0; c3 < 3; ++c3) hn::Store(out[c3], df, n_Out.color[c3]);
}

/// The packet shaded by the pipeline's model, into n_Out's colours (and, for contour, opacities).
HWY_INLINE void shadeWith(const PhongConstants& n_Shader, VD x, VD y, VD z, VD n0, VD n1, VD n2, VD,
                          const uint16_t* n_Density, uint32_t n_Lanes, PacketResult& n_Out) {
  shadePhong(x, y, z, n0, n1, n2, n_Shader, n_Density, n_Lanes, n_Out);
}
HWY_INLINE void shadeWith(const ContourConstants& n_Shader, VD, VD, VD, VD n0, VD n1, VD n2, VD scaled,
                          const uint16_t* n_Density, uint32_t n_Lanes, PacketResult& n_Out) {
  shadeContour(n0, n1, n2, scaled, n_Shader, n_Density, n_Lanes, n_Out);
}
HWY_INLINE void shadeWith(const ToneConstants& n_Shader, VD, VD, VD, VD n0, VD n1, VD n2, VD scaled,
                          const uint16_t* n_Density, uint32_t, PacketResult& n_Out) {
  shadeTone(n0, n1, n2, scaled, n_Shader, n_Density, n_Out);
}

/// Normal casting's packet of the first n_Count entries of n_Points: reads, classification, gradient
/// and shading (into r); the lanes that contribute (bit l: lane l), none where no lane can.
template <class ShaderType>
HWY_INLINE uint32_t shadeNormalPacket(const CastContext& c, const ResolvedPipeline& n_Pipeline,
                                      const ShaderType& n_Shader, const MarchPoint* n_Points,
                                      const float* const* n_Corners, size_t n_Count, PacketResult& r) {
  const size_t n = n_Count, K = hn::Lanes(D());
  VD x, y, z, s0, s1, s2, squared, densitySum;
  readPacket(c, n_Points, n_Corners, n, r, x, y, z, s0, s1, s2, squared, densitySum);
  bool any = false;
  for (size_t l = 0; l < n; ++l) any |= !(r.squared[l] < c.shortSquared);
  if (!any) return 0;
  roundDensities(densitySum, r);
  const Stages::Classification& classification = n_Pipeline.classification();
  const auto* table = std::get_if<Stages::OpacityTable>(&classification);
  const auto* ramp = std::get_if<Stages::LinearRamp>(&classification);
  any = false;
  for (size_t l = 0; l < K; ++l) {
    const uint16_t density = r.density[l];
    r.opacity[l] = table ? (density < table->count ? table->opacities[density] : 0.0f)
                         : static_cast<float>(density) / ramp->densityScope;
    if (l < n) any |= r.opacity[l] > 0.0f && !(r.squared[l] < c.shortSquared);
  }
  if (!any) return 0;
  VD n0, n1, n2, scaled;
  formGradient(s0, s1, s2, squared, c.gradientScale, r, n0, n1, n2, scaled);
  uint32_t lanes = 0;
  for (size_t l = 0; l < n; ++l) {
    // Without branches (see laneBits).
    const bool contributes =
        (r.opacity[l] > 0.0f) & !(r.squared[l] < c.shortSquared) & !(r.scaled[l] < c.thresholdGradient);
    lanes |= uint32_t{contributes} << l;
  }
  if (lanes != 0) shadeWith(n_Shader, x, y, z, n0, n1, n2, scaled, r.density, lanes, r);
  return lanes;
}

/// The next positions of n_March (at most a packet's lanes) into n_Points with their corner
/// gradients, leaving out those n_Skip(point) finds useless; a position outside the grid, or whose
/// gradients are not to be had directly, ends the packet and goes alone (n_Alone, the last entry).
/// n_More false once the march has no positions left. Returns the entries filled.
template <bool Clipping, class Skip>
HWY_INLINE size_t gatherPositions(const CastContext& c, RenderCalculations::RayMarch& n_March,
                                  MarchPoint* n_Points, const float** n_Corners, bool& n_More, bool& n_Alone,
                                  const Skip& n_Skip) {
  const size_t K = hn::Lanes(D());
  size_t count = 0;
  n_Alone = false;
  while (count < K) {
    if (!n_March.next<Clipping>(n_Points[count])) {
      n_More = false;
      break;
    }
    if (n_Skip(n_Points[count])) continue;
    MarchPoint& p = n_Points[count++];
    if (!p.inside || (n_Corners[count - 1] = c.gradientCorners(p.cell)) == nullptr) {
      n_Alone = true;
      break;
    }
  }
  return count;
}

/// The ray in packets, with one shading (Clipping false: the pass clips nothing).
template <bool Clipping, class ShaderType>
void castPacked(const CastContext& c, NormalRay& ray, const ShaderType& shader) {
  auto* dvr = ray.pipeline.dvr();
  MarchPoint points[MAXLANES];
  const float* corners[MAXLANES] = {};
  PacketResult r{};
  int32_t passed = -1;  // where the ray ended at a sample
  const bool keepWhole = Clipping && c.grid.clip->KeepWhole != 0;
  bool more = true;
  while (more && passed < 0) {
    bool outside = false;
    const size_t count = gatherPositions<Clipping>(
        c, ray.march, points, corners, more, outside,
        [&](MarchPoint& p) { return Clipping && keepWhole && p.clipped && !c.keptWhole(p); });
    const size_t packed = outside ? count - 1 : count;
    const uint32_t lanes =
        packed > 0 ? shadeNormalPacket(c, ray.pipeline, shader, points, corners, packed, r) : 0;
    for (uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
      const auto l = static_cast<size_t>(__builtin_ctz(rest));
      // Contour shading sets the opacity; the others keep the classification's.
      const float opacity = std::is_same_v<ShaderType, ContourConstants> ? r.shadedOpacity[l] : r.opacity[l];
      dvr->compositeColor({r.color[0][l], r.color[1][l], r.color[2][l]}, opacity);
      if (ray.afterSample<Clipping>(points[l].index, points[l].position)) {
        passed = points[l].index + 1;
        break;
      }
    }
    if (passed < 0 && outside) {
      MarchPoint& p = points[count - 1];
      if (normalSample(c, ray.pipeline, ray.needGradient, p) &&
          ray.afterSample<Clipping>(p.index, p.position))
        passed = p.index + 1;
    }
  }
  ray.finish(passed >= 0 ? passed : ray.march.passed());
}

template <bool Clipping>
void castPackedShading(const CastContext& c, NormalRay& ray) {
  // The model's constants for this ray (its view direction set).
  if (const auto* phong = ray.pipeline.phong()) {
    castPacked<Clipping>(c, ray, PhongConstants(*phong));
  } else if (const auto* contour = ray.pipeline.contour()) {
    castPacked<Clipping>(c, ray, ContourConstants(*contour));
  } else {
    castPacked<Clipping>(c, ray, ToneConstants(*ray.pipeline.tone()));
  }
}

void CastNormalRayPacked(const CastContext& c, CastWorker& w, int32_t i, int32_t j) {
  NormalRay ray(c, w, i, j);
  if (!ray.hit()) return;
  if (c.grid.clip != nullptr)
    castPackedShading<true>(c, ray);
  else
    castPackedShading<false>(c, ray);
}

/// One object's shading constants for a ray, made when its first packet needs them.
using ObjectShader = std::variant<std::monostate, PhongConstants, ContourConstants, ToneConstants>;

/// The constants of n_Object's shading, made in n_Shader on first use within the ray.
HWY_INLINE const ObjectShader& shaderOf(const ResolvedPipeline& n_Object, ObjectShader& n_Shader) {
  if (std::holds_alternative<std::monostate>(n_Shader)) {
    if (const auto* phong = n_Object.phong())
      n_Shader.emplace<PhongConstants>(*phong);
    else if (const auto* contour = n_Object.contour())
      n_Shader.emplace<ContourConstants>(*contour);
    else
      n_Shader.emplace<ToneConstants>(*n_Object.tone());
  }
  return n_Shader;
}

/// A ray of two-level casting in packets: every position's density, gradient sums
/// and object ID read a packet at a time; the samples of the objects in n_Packable (bit i: object
/// i, pipelines that packable() accepts) classified and shaded in vectors, one pass per object met
/// in the packet; then every sample taken in order, those of the other objects one by one as the
/// scalar caster takes them.
template <bool Clipping>
void castObjectPacked(const CastContext& c, CastWorker& w, ObjectRay& ray, uint32_t n_Packable) {
  using RenderCalculations::InterpolationSW;
  MarchPoint points[MAXLANES];
  const float* corners[MAXLANES] = {};
  PacketResult r{};
  std::array<ObjectShader, CastWorker::MAXOBJECTS> shaders;
  HWY_ALIGN float color[3][MAXLANES];
  HWY_ALIGN float opacity[MAXLANES];
  uint16_t ids[MAXLANES];
  const bool trilinearIDs = c.voxelIDMode == InterpolationSW::BY_TRILINIEAR;
  int32_t passed = -1;  // where the ray ended at a sample
  bool more = true;
  while (more && passed < 0) {
    bool outside = false;
    const size_t count = gatherPositions<Clipping>(c, ray.march, points, corners, more, outside,
                                                   [](MarchPoint&) { return false; });
    const size_t packed = outside ? count - 1 : count;
    uint32_t scalarLanes = 0, packedLanes = 0;
    if (packed > 0) {
      VD x, y, z, s0, s1, s2, squared, densitySum;
      readPacket(c, points, corners, packed, r, x, y, z, s0, s1, s2, squared, densitySum);
      // Which lanes a packable object's pipeline may take (the scalar caster's tests up to the
      // classification, none of which changes anything), which go one by one.
      uint32_t candidates = 0;
      for (size_t l = 0; l < packed; ++l) {
        MarchPoint& p = points[l];
        // The direct reads of object IDs need the cell's weights (trilinear) or axes (nearest).
        if (trilinearIDs)
          c.weigh(p);
        else if (c.options.directReads)
          p.cell.axesAt(p.position);
        const uint16_t id =
            objectIDAt(c.grid, c.interpolation, *c.data, c.options.directReads, c.voxelIDMode, p);
        ids[l] = id;
        if (id >= CastWorker::MAXOBJECTS || !w.objects[id].present()) continue;
        if (Clipping && p.clipped && !c.grid.clip->keptWhole(id)) continue;
        if (((n_Packable >> id) & 1u) == 0) {
          scalarLanes |= uint32_t{1} << l;
          continue;
        }
        // Every packable pipeline needs the gradient.
        if (ray.shortCells && c.grid.shortCells->isShort(p.cell.base)) continue;
        if (r.squared[l] < c.shortSquared) continue;
        candidates |= uint32_t{1} << l;
      }
      if (candidates != 0) {
        roundDensities(densitySum, r);
        for (uint32_t rest = candidates; rest != 0; rest &= rest - 1) {
          const int l = __builtin_ctz(rest);
          const uint16_t density = r.density[l];
          const Stages::Classification& classification = w.objects[ids[l]].classification();
          if (const auto* table = std::get_if<Stages::OpacityTable>(&classification))
            opacity[l] = density < table->count ? table->opacities[density] : 0.0f;
          else
            opacity[l] =
                static_cast<float>(density) / std::get<Stages::LinearRamp>(classification).densityScope;
          if (!(opacity[l] > 0.0f)) candidates &= ~(uint32_t{1} << l);
        }
      }
      if (candidates != 0) {
        VD n0, n1, n2, scaled;
        formGradient(s0, s1, s2, squared, c.gradientScale, r, n0, n1, n2, scaled);
        for (uint32_t rest = candidates; rest != 0; rest &= rest - 1) {
          const int l = __builtin_ctz(rest);
          if (r.scaled[l] < c.thresholdGradient) candidates &= ~(uint32_t{1} << l);
        }
        packedLanes = candidates;
        // One shading pass per object among the lanes, its lanes' colours kept.
        while (candidates != 0) {
          const uint16_t id = ids[__builtin_ctz(candidates)];
          uint32_t lanes = 0;
          for (uint32_t rest = candidates; rest != 0; rest &= rest - 1) {
            const int l = __builtin_ctz(rest);
            if (ids[l] == id) lanes |= uint32_t{1} << l;
          }
          candidates &= ~lanes;
          const ObjectShader& shader = shaderOf(w.objects[id], shaders[id]);
          std::visit(
              [&](const auto& n_Shader) {
                using S = std::decay_t<decltype(n_Shader)>;
                if constexpr (!std::is_same_v<S, std::monostate>) {
                  shadeWith(n_Shader, x, y, z, n0, n1, n2, scaled, r.density, lanes, r);
                  for (uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
                    const int l = __builtin_ctz(rest);
                    for (int c3 = 0; c3 < 3; ++c3) color[c3][l] = r.color[c3][l];
                    // Contour shading sets the opacity; the others keep the classification's.
                    if constexpr (std::is_same_v<S, ContourConstants>) opacity[l] = r.shadedOpacity[l];
                  }
                }
              },
              shader);
        }
      }
    }
    // Every sample in order.
    for (size_t l = 0; l < packed && passed < 0; ++l) {
      const uint32_t bit = uint32_t{1} << l;
      MarchPoint& p = points[l];
      if ((packedLanes & bit) != 0) {
        const uint16_t id = ids[l];
        if (ray.takeColour(*w.objects[id].dvr(), id, {color[0][l], color[1][l], color[2][l]}, opacity[l],
                           p.index))
          passed = p.index + 1;
      } else if ((scalarLanes & bit) != 0) {
        if (ray.sample<Clipping>(p)) passed = p.index + 1;
      }
    }
    if (passed < 0 && outside) {
      MarchPoint& p = points[count - 1];
      if (ray.sample<Clipping>(p)) passed = p.index + 1;
    }
  }
  ray.finish(passed >= 0 ? passed : ray.march.passed());
}

void CastObjectRayPacked(const CastContext& c, CastWorker& w, int32_t i, int32_t j) {
  ObjectRay ray(c, w, i, j, false);
  if (!ray.hit()) return;
  uint32_t packable = 0;
  for (int id = 0; id < CastWorker::MAXOBJECTS; ++id)
    if (w.objects[id].present() && SWVolumeRenderer::packable(c, w.objects[id]))
      packable |= uint32_t{1} << id;
  if (c.grid.clip != nullptr)
    castObjectPacked<true>(c, w, ray, packable);
  else
    castObjectPacked<false>(c, w, ray, packable);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Pramo::VolumeRenderer::SWVolumeRenderer {

HWY_EXPORT(CastNormalRayPacked);
HWY_EXPORT(CastObjectRayPacked);

bool packable(const CastContext& n_Context, const ResolvedPipeline& n_Pipeline) {
  const auto& classification = n_Pipeline.classification();
  const bool classified = std::holds_alternative<Stages::OpacityTable>(classification) ||
                          std::holds_alternative<Stages::LinearRamp>(classification);
  const bool shaded = n_Pipeline.phong() != nullptr ||
                      (n_Context.options.shadingPackets && (n_Pipeline.contour() || n_Pipeline.tone()));
  return n_Context.fastDensity && n_Context.fastGradient && classified && shaded &&
         n_Pipeline.dvr() != nullptr && n_Pipeline.needGradient();
}

void castNormalRayPacked(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j) {
  HWY_DYNAMIC_DISPATCH(CastNormalRayPacked)(n_Context, n_Worker, i, j);
}

bool objectsPackable(const CastContext& n_Context, const CastWorker& n_Worker) {
  if (!n_Context.fastDensity || !n_Context.fastGradient) return false;
  for (const ResolvedPipeline& object : n_Worker.objects)
    if (object.present() && packable(n_Context, object)) return true;
  return false;
}

void castObjectRayPacked(const CastContext& n_Context, CastWorker& n_Worker, int32_t i, int32_t j) {
  HWY_DYNAMIC_DISPATCH(CastObjectRayPacked)(n_Context, n_Worker, i, j);
}

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
#endif  // HWY_ONCE
