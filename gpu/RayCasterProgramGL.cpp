/*
 * Holds the GLSL of the ray casting passes and assembles it into linked programs. Variant::of()
 * reduces the pipelines to the kinds of stage in use, defines() turns a variant into preprocessor
 * lines, and fragmentSource() puts these ahead of the shared shader code and one pass's main();
 * build() compiles the result with the vertex shader. In each pass a fragment is one ray, cut
 * against the clipping box and walked in equal steps. The constants, flag bits and Pipeline block
 * in the shader text repeat those of PipelineTableGL by hand, so both must change together.
 */
#include "gpu/RayCasterProgramGL.h"

#include <QOpenGLShaderProgram>

#include "math/Error.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

namespace {

// What every pass shares: the ray grid, the textures, the reads with the software interpolators'
// rules, the bricks, and each object's pipeline (PipelineTableGL writes the block in this layout).
constexpr const char* COMMON = R"GLSL(
struct Pipeline {
  ivec4 kind;        // classification (0 table, 1 linear, -1 none), shading (0 Phong, 1 contour,
                     // 2 tone, 3 MIP, -1 none), compositing (0 DVR, 1 local MIP, -1 none), flags
  ivec4 rows;        // classification row, shading row (-1: no function), whole exponent, -
  vec4 phong;        // k_d, k_s, n, -
  vec4 depthCue;     // k_1, k_2, -, -
  vec4 ambient;      // (k_a * c_p) per channel, rounded to single as the software rounds it
  vec4 lightOverK1;  // c_p / k_1 per channel
  vec4 lightColor;   // c_p
  vec4 lightDir;     // L
  vec4 halfway;      // H
  vec4 viewDir;      // V, w: V . P
  vec4 npr;          // gradient magnitude threshold, k warm or contour exponent, k cold, KTF
  vec4 warm;         // warm colour, contour colour or MIP colour
  vec4 cold;         // cold colour
  vec4 lmip;         // local-MIP threshold, linear classification's density scope, -, -
};
layout(std140) uniform Pipelines { Pipeline u_Pipe[16]; };

const int PRESENT = 1, NEEDGRADIENT = 2, DENSITYPROJECTION = 4, SHADINGTF = 8, CONSTANTDIVISOR = 16,
          SETTLES = 32;

// The program is specialised (RayCasterProgramGL::Variant): the modes and shortcuts of the casting
// (DENSITY_MODE, GRADIENT_MODE, ID_MODE, FILTERED, BRICKS, SETTLE, CLIPPING) and the kinds of stage the
// pass's objects have (HAS_TABLE ... HAS_LMIP) are constants, and the normal pass's one pipeline
// is (CLASSIFY, SHADE, COMPOSITE, FLAGS), so that no fragment runs the code of a model it never
// meets: a software rasteriser runs both sides of a branch for its lanes.
int classificationOf(int o) {
#ifdef CLASSIFY
  return CLASSIFY;
#else
  return u_Pipe[o].kind.x;
#endif
}
int shadingOf(int o) {
#ifdef SHADE
  return SHADE;
#else
  return u_Pipe[o].kind.y;
#endif
}
int compositingOf(int o) {
#ifdef COMPOSITE
  return COMPOSITE;
#else
  return u_Pipe[o].kind.z;
#endif
}
int flagsOf(int o) {
#ifdef FLAGS
  return FLAGS;
#else
  return u_Pipe[o].kind.w;
#endif
}

uniform vec3 u_LeftBottom, u_Horizontal, u_Vertical;
uniform vec3 u_Direction;   // the unit view direction of every ray
uniform vec3 u_Step;        // u_Direction times the sampling distance
uniform float u_PlaneOffset;  // u_Direction . left-bottom corner: depth = u_Direction . p - offset
uniform vec3 u_Upper;       // the clipping box is [u_Lower, u_Upper]
uniform vec3 u_Lower;
uniform vec3 u_Scale;       // render units per voxel: positions are in render units, cells in voxels
uniform float u_Sampling;
uniform ivec3 u_Dims;
uniform float u_ThresholdOpacity, u_ThresholdGradient;
uniform vec3 u_Background;
uniform float u_GradientScale;
uniform int u_TFWidth;
uniform usampler3D u_Density;  // per voxel the densities of (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)
uniform sampler3D u_DensityFiltered;  // the same densities as 16-bit normalised values
uniform usampler3D u_IDs;
uniform sampler3D u_Gradients;
uniform usampler3D u_Bricks;   // per brick of 8^3 cells: lowest and highest density, object mask
uniform sampler2D u_TF;        // one row per transfer function: colour and opacity per density
uniform usampler2D u_Visible;  // per row: how many densities up to d have an opacity above 0
uniform int u_ClipCount;       // the crop box's faces and the clip planes: p is kept where
uniform vec4 u_Clip[12];       // (x * p.x + y * p.y) + z * p.z >= w for each
uniform uint u_KeepWhole;      // the objects kept whole outside them

bool insideGrid(ivec3 c) { return all(greaterThanEqual(c, ivec3(0))) && all(lessThan(c, u_Dims)); }
uint densityAt(ivec3 c) { return insideGrid(c) ? texelFetch(u_Density, c, 0).r : 0u; }
// The densities of the four corners (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) of the layer of c.
uvec4 densityQuad(ivec3 c) { return insideGrid(c) ? texelFetch(u_Density, c, 0) : uvec4(0u); }
uint idAt(ivec3 c) { return insideGrid(c) ? texelFetch(u_IDs, c, 0).r : 0u; }
vec3 gradientAt(ivec3 c) { return insideGrid(c) ? texelFetch(u_Gradients, c, 0).rgb : vec3(0.0); }
vec4 tfAt(int row, uint density) {
  return (row >= 0 && int(density) < u_TFWidth) ? texelFetch(u_TF, ivec2(int(density), row), 0) : vec4(0.0);
}

// The cell of a position: lower corner b, upper corner b + 1, and the axis weights.
struct Cell { ivec3 b; vec3 lo; vec3 hi; };
Cell cellAt(vec3 q) {
  Cell c;
  vec3 p = q / u_Scale;
  vec3 f = floor(p);
  c.b = ivec3(f);
  c.lo = (f + 1.0) - p;  // weight of a lower-bound corner
  c.hi = p - f;          // weight of an upper-bound corner
  return c;
}
ivec3 cornerOf(Cell c, int k) { return c.b + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1); }
float weightOf(Cell c, int k) {
  float wx = (k & 1) != 0 ? c.hi.x : c.lo.x;
  float wy = (k & 2) != 0 ? c.hi.y : c.lo.y;
  float wz = (k & 4) != 0 ? c.hi.z : c.lo.z;
  return wx * wy * wz;
}
// The nearest corner: on every axis the nearer bound, the lower one when exactly halfway.
ivec3 nearestOf(Cell c) { return c.b + ivec3(greaterThan(c.hi, c.lo)); }

vec3 textureCoordinates(Cell c) { return (vec3(c.b) + c.hi + 0.5) / vec3(u_Dims); }
uint densityOf(Cell c) {
  if (DENSITY_MODE == 0) return densityAt(nearestOf(c));
  // FILTERED: trilinear reads by the texture units' own filtering.
  if (FILTERED) return uint(roundEven(texture(u_DensityFiltered, textureCoordinates(c)).r * 65535.0));
  // The corners in the order k = 0 ... 7 of cornerOf: two reads of four.
  uvec4 lower = densityQuad(c.b), upper = densityQuad(c.b + ivec3(0, 0, 1));
  float sum = 0.0;
  for (int k = 0; k < 4; ++k) sum += weightOf(c, k) * float(lower[k]);
  for (int k = 4; k < 8; ++k) sum += weightOf(c, k) * float(upper[k - 4]);
  return uint(roundEven(sum));
}
uint objectOf(Cell c) {
  if (ID_MODE == 0) return idAt(nearestOf(c));
  uint ids[8];
  float sum = 0.0;
  for (int k = 0; k < 8; ++k) {
    ids[k] = idAt(cornerOf(c, k));
    sum += weightOf(c, k) * float(ids[k]);
  }
  float v = roundEven(sum);
  uint best = ids[0];
  float bestDifference = abs(float(ids[0]) - v);
  for (int k = 1; k < 8; ++k) {
    float difference = abs(float(ids[k]) - v);
    if (difference < bestDifference) { best = ids[k]; bestDifference = difference; }
  }
  return best;
}

struct Grad { vec3 v; float scaled; };
Grad normalised(vec3 g) {
  Grad r;
  float length = sqrt(dot(g, g));
  r.v = length != 0.0 ? g / length : g;
  r.scaled = length / u_GradientScale;
  return r;
}
// In render units: each component over its axis' scale.
Grad gradientOf(Cell c) {
  if (GRADIENT_MODE == 0) return normalised(gradientAt(nearestOf(c)) / u_Scale);
  if (FILTERED) return normalised(texture(u_Gradients, textureCoordinates(c)).rgb / u_Scale);
  vec3 sum = vec3(0.0);
  for (int k = 0; k < 8; ++k) sum += weightOf(c, k) * gradientAt(cornerOf(c, k));
  return normalised(sum / u_Scale);
}

// The classification's opacity (w) and, with a table, the table's colour at the density.
vec4 classify(int o, uint density) {
  int kind = classificationOf(o);
  if (HAS_TABLE && kind == 0) return tfAt(u_Pipe[o].rows.x, density);
  if (HAS_LINEAR && kind == 1) return vec4(0.0, 0.0, 0.0, float(density) / u_Pipe[o].lmip.y);
  return vec4(0.0);
}

// base^n: by repeated squaring for a whole exponent (a signed base keeps its sign for odd n).
float powerOf(float base, float n, int whole) {
  if (whole <= 0) return pow(base, n);
  float power = 1.0, square = base;
  for (int m = whole;;) {
    if ((m & 1) != 0) power *= square;
    m >>= 1;
    if (m == 0) break;
    square *= square;
  }
  return power;
}

// The shading models: the sample's colour, and (contour) its opacity. classified: what classify
// gave, the shading's own table entry where both read one row (SAMEROWS).
vec3 shade(int o, vec3 p, uint density, Grad g, vec4 classified, inout float alpha) {
  int kind = shadingOf(o);
  int flags = flagsOf(o);
#ifdef SAMEROWS
  vec4 tf = classified;
#else
  vec4 tf = tfAt(u_Pipe[o].rows.y, density);
#endif
  vec3 tfColor = tf.rgb;
  if (HAS_PHONG && kind == 0) {
    float d = dot(u_Pipe[o].viewDir.xyz, p) - u_Pipe[o].viewDir.w;
    vec3 C = tfColor;
    float nl = dot(g.v, u_Pipe[o].lightDir.xyz);
    vec3 result = u_Pipe[o].ambient.rgb * C;
    if (nl > 0.0) {
      float nh = dot(g.v, u_Pipe[o].halfway.xyz);
      int whole = u_Pipe[o].rows.z;
      // A non-whole power of a negative base has no value: every channel ends black.
      if (whole <= 0 && nh < 0.0) return vec3(0.0);
      float diffuse = u_Pipe[o].phong.x * nl;
      float specular = u_Pipe[o].phong.y * powerOf(nh, u_Pipe[o].phong.z, whole);
      float s = diffuse + specular;
      if ((flags & CONSTANTDIVISOR) != 0) {
        result = result + u_Pipe[o].lightOverK1.rgb * s;
      } else {
        float divisor = u_Pipe[o].depthCue.x + u_Pipe[o].depthCue.y * d;
        result = result + (u_Pipe[o].lightColor.rgb / divisor) * s;
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (result[c] > 1.0) result[c] = 1.0;
      else if (!(result[c] >= 0.0)) result[c] = 0.0;
    }
    return result;
  }
  if (HAS_CONTOUR && kind == 1) {
    vec3 result = vec3(0.0);
    if (g.scaled >= u_Pipe[o].npr.x) {
      float nv = dot(g.v, u_Pipe[o].viewDir.xyz);
      float w = powerOf(1.0 - abs(nv), u_Pipe[o].npr.y, u_Pipe[o].rows.z);
      result = w * u_Pipe[o].warm.rgb;
      alpha = w;
    } else {
      alpha = 0.0;
    }
    if ((flags & SHADINGTF) != 0) {
      float ktf = u_Pipe[o].npr.w;
      result = (1.0 - ktf) * result + ktf * tfColor;
      alpha = tf.a;
    }
    return result;
  }
  if (HAS_TONE && kind == 2) {
    vec3 result = vec3(0.0);
    float nl = dot(g.v, u_Pipe[o].lightDir.xyz);
    if (nl > 0.0 && g.scaled >= u_Pipe[o].npr.x) {
      float t = (1.0 + nl) / 2.0;
      vec3 warm = (t * u_Pipe[o].npr.y) * u_Pipe[o].warm.rgb;
      vec3 cold = ((1.0 - t) * u_Pipe[o].npr.z) * u_Pipe[o].cold.rgb;
      result = warm + cold;
    }
    if ((flags & SHADINGTF) != 0) {
      float ktf = u_Pipe[o].npr.w;
      result = (1.0 - ktf) * result + ktf * tfColor;
    }
    return result;
  }
  if (HAS_MIP && kind == 3) return alpha * u_Pipe[o].warm.rgb;
  return vec3(0.0);
}

// Front-to-back compositing; the colour is not pre-multiplied.
void dvr(inout vec3 I, inout float A, inout float B, vec3 C, float alpha) {
  float weight = 1.0 - A;
  I = I + (weight * C) * alpha;
  A = A + (1.0 - A) * alpha;
  B = B * (1.0 - A);
  I = mix(I, vec3(1.0), greaterThan(I, vec3(1.0)));
}
void dvrBackground(inout vec3 I, inout float A, float B) {
  I = I + B * u_Background;
  I = mix(I, vec3(1.0), greaterThan(I, vec3(1.0)));
  A = A + B;
}
// Local MIP: m is the stored maximum (mean colour or density), the flag ends the object's samples.
void lmip(int o, vec3 C, float alpha, uint density, inout float m, inout vec3 I, inout float A,
          inout bool found) {
  if (found) return;
  float threshold = u_Pipe[o].lmip.x;
  if ((flagsOf(o) & DENSITYPROJECTION) == 0) {
    float v = (C.r + C.g + C.b) / 3.0;
    if (v >= m) { m = v; I = C; A = alpha; }
    else if (m > threshold) found = true;
  } else {
    float d = float(int(density));
    if (d >= m) { m = d; I = C; A = alpha; }
    else if (m > threshold) found = true;
  }
}

float byteOf(float c) {
  float scaled = c * 255.0;
  if (!(scaled > 0.0)) return 0.0;
  return min(roundEven(scaled), 255.0);
}
// Nothing the rest of a DVR ray can add (every opacity and colour in [0, 1]) changes a byte.
bool settled(vec3 I, float A, float B, int remaining) {
  float rest = 1.0 - A;
  for (int c = 0; c < 3; ++c) {
    float upper = I[c] + rest + float(remaining) * 1.8e-7 + (B * u_Background[c] + 6e-8) + 2e-6;
    if (byteOf(I[c]) != byteOf(min(upper, 1.0))) return false;
  }
  return true;
}

// Entry and exit of the ray from o along the unit d through the clipping box, as the software
// machine finds them (faces in order, nearest and farthest candidate, the first wins a tie).
bool intersect(vec3 o, vec3 d, out vec3 entry, out vec3 exit) {
  vec3 candidates[6];
  int count = 0;
  for (int face = 0; face < 6; ++face) {
    int axis = face / 2;
    float coordinate = (face % 2 == 0) ? u_Lower[axis] : u_Upper[axis];
    float da = d[axis];
    if (da == 0.0) continue;
    float t = (coordinate - o[axis]) / da;
    if (!(t >= 0.0)) continue;
    vec3 p = o + d * t;
    bool inside = true;
    for (int other = 0; other < 3; ++other) {
      if (other == axis) continue;
      if (!(p[other] >= u_Lower[other] && p[other] <= u_Upper[other])) inside = false;
    }
    if (inside) candidates[count++] = p;
  }
  if (count < 2) return false;
  int nearest = 0, farthest = 0;
  float nearestDistance = length(candidates[0] - o), farthestDistance = nearestDistance;
  for (int c = 1; c < count; ++c) {
    float dc = length(candidates[c] - o);
    if (dc < nearestDistance) { nearestDistance = dc; nearest = c; }
    if (dc > farthestDistance) { farthestDistance = dc; farthest = c; }
  }
  entry = candidates[nearest];
  exit = candidates[farthest];
  return true;
}
int sampleCount(vec3 entry, vec3 exit) { return int(floor(length(exit - entry) / u_Sampling)); }

// Positions until the ray (at p, moving by step per position) leaves brick b: at least 1, never
// past a position within a hundredth of a step of the brick's faces.
int stepsToLeave(vec3 q, ivec3 b, vec3 stepInRenderUnits) {
  vec3 p = q / u_Scale, step = stepInRenderUnits / u_Scale;
  vec3 lower = vec3(b * 8), upper = lower + 8.0;
  float t = 1e30;
  for (int a = 0; a < 3; ++a) {
    if (step[a] > 0.0) t = min(t, (upper[a] - p[a]) / step[a]);
    else if (step[a] < 0.0) t = min(t, (lower[a] - p[a]) / step[a]);
  }
  return max(1, int(ceil(t - 0.01)));
}
// Whether object o sees some density of the brick's range.
bool brickVisibleTo(int o, uvec4 brick) {
  if ((flagsOf(o) & PRESENT) == 0) return false;
  int kind = classificationOf(o);
  if (HAS_LINEAR && kind == 1) return brick.g > 0u;
  if (!HAS_TABLE || kind != 0) return false;
  int row = u_Pipe[o].rows.x;
  if (row < 0) return false;
  uint high = texelFetch(u_Visible, ivec2(int(min(brick.g, uint(u_TFWidth - 1))), row), 0).r;
  uint low = brick.r == 0u ? 0u : texelFetch(u_Visible, ivec2(int(min(brick.r - 1u, uint(u_TFWidth - 1))), row), 0).r;
  return high > low;
}
// The index of the lowest bit set of m (0 < m < 65536; GLSL 3.30 has no findLSB).
int lowestBit(uint m) {
  int n = 0;
  if ((m & 0xFFu) == 0u) { n += 8; m >>= 8; }
  if ((m & 0xFu) == 0u) { n += 4; m >>= 4; }
  if ((m & 0x3u) == 0u) { n += 2; m >>= 2; }
  if ((m & 0x1u) == 0u) n += 1;
  return n;
}
// Whether some object of the brick sees some density of its range (only the general object
// unless objects).
bool brickVisible(ivec3 b, bool objects) {
  uvec4 brick = texelFetch(u_Bricks, b, 0);
  if (!objects) return brickVisibleTo(0, brick);
  for (uint mask = brick.b & 0xFFFFu; mask != 0u; mask &= mask - 1u)
    if (brickVisibleTo(lowestBit(mask), brick)) return true;
  return false;
}

bool clipKeeps(vec3 q) {
  vec3 p = q / u_Scale;  // the clipping is in voxel units
  for (int i = 0; i < u_ClipCount; ++i)
    if (!((u_Clip[i].x * p.x + u_Clip[i].y * p.y) + u_Clip[i].z * p.z >= u_Clip[i].w)) return false;
  return true;
}

ivec2 pixel() { return ivec2(gl_FragCoord.xy); }
vec3 originOf(ivec2 ij) {
  return u_LeftBottom + u_Horizontal * (float(ij.x) + 0.5) + u_Vertical * (float(ij.y) + 0.5);
}
)GLSL";

// Casts the single pipeline at entry 0. k counts positions, and each path through the loop must
// raise it or leave. A ray 10.7 long at sampling distance 0.5 has floor(21.4) = 21 positions, k =
// 0 to 20. A DVR ray gets the background unless the opacity threshold terminated it, and that is
// tested only when another position follows; a last sample that passes it still gets the
// background. With clipping, pending puts the test off to the next position kept, so removed
// positions do not count as following ones.
constexpr const char* NORMAL = R"GLSL(
out vec4 o_Color;
void main() {
  ivec2 ij = pixel();
  vec3 entry, exit;
  if (!intersect(originOf(ij), u_Direction, entry, exit)) { o_Color = vec4(0.0); return; }
  int n = sampleCount(entry, exit);
  bool isLmip = HAS_LMIP && compositingOf(0) == 1;
  bool isDvr = HAS_DVR && compositingOf(0) == 0;
  bool needGradient = (flagsOf(0) & NEEDGRADIENT) != 0;
  bool settles = SETTLE && (flagsOf(0) & SETTLES) != 0;
  vec3 I = vec3(0.0);
  float A = 0.0, B = 1.0, m = 0.0;
  bool found = false, terminated = false, pending = false;
  float gate = 0.998;
  ivec3 brick = ivec3(-1);
  bool visible = true;
  if (n > 0 && A > u_ThresholdOpacity) { terminated = true; n = 0; }
  for (int k = 0; k < n;) {
    vec3 p = entry + float(k) * u_Step;
    Cell c = cellAt(p);
    if (CLIPPING) {
      // A removed position is not sampled; the checks after a sample wait for one that is.
      if (!clipKeeps(p) && (u_KeepWhole & (1u << objectOf(c))) == 0u) { ++k; continue; }
      if (pending && A > u_ThresholdOpacity) { terminated = true; break; }
      if (pending && found) break;
      pending = false;
    }
    if (BRICKS) {
      ivec3 b = c.b >> 3;
      if (b != brick) { brick = b; visible = brickVisible(b, false); }
      if (!visible) { k += stepsToLeave(p, b, u_Step); continue; }
    }
    uint density = densityOf(c);
    vec4 classified = classify(0, density);
    float alpha = classified.a;
    if (!(alpha > 0.0)) { ++k; continue; }
    Grad g = Grad(vec3(0.0), 0.0);
    if (needGradient) {
      g = gradientOf(c);
      if (g.scaled < u_ThresholdGradient) { ++k; continue; }
    }
    vec3 C = shade(0, p, density, g, classified, alpha);
    if (isLmip) lmip(0, C, alpha, density, m, I, A, found);
    else if (isDvr) dvr(I, A, B, C, alpha);
    ++k;
    // What ends the ray changes only when a sample is taken: a settled pixel first, then the
    // checks before the next position.
    if (settles && A > gate) {
      if (settled(I, A, B, n - k)) break;
      gate = 1.0 - 0.5 * (1.0 - A);
    }
    if (k >= n) break;
    if (CLIPPING) { pending = true; continue; }
    if (A > u_ThresholdOpacity) { terminated = true; break; }
    if (found) break;
  }
  if (!terminated) {
    if (isLmip) { if (A == 0.0) I = u_Background; }
    else if (isDvr) dvrBackground(I, A, B);
  }
  o_Color = vec4(I, 1.0);
}
)GLSL";

// Two-level and importance-driven casting: the first level per object, the second level streamed.
constexpr const char* OBJECTS = R"GLSL(
#ifdef IMPORTANCE
uniform sampler2D u_FootprintA;  // new start depth, depth of the ray's most important object,
                                 // that object's ID, whether the start depth is one
uniform sampler2D u_FootprintB;  // the countersink normal and its scaled length
#endif
out vec4 o_Color;
void main() {
  ivec2 ij = pixel();
  vec3 origin = originOf(ij);
  vec3 entry, exit;
  if (!intersect(origin, u_Direction, entry, exit)) { o_Color = vec4(0.0); return; }
  bool shifted = false;
  float depthMax = -3.402823466e38;
  int important = -1;
#ifdef IMPORTANCE
  vec4 footprint = texelFetch(u_FootprintA, ij, 0);
  depthMax = footprint.y;
  important = int(footprint.z);
  if (footprint.w > 0.5) {
    float entryDepth = dot(u_Direction, entry) - u_PlaneOffset;
    float newDepth = footprint.x;
    if (sign(entryDepth) == sign(newDepth)) {
      vec3 q = origin + u_Direction * newDepth;
      float qDepth = dot(u_Direction, q) - u_PlaneOffset;
      if (qDepth < dot(u_Direction, exit) - u_PlaneOffset && qDepth > entryDepth) {
        entry = q;
        shifted = true;
      }
    }
  }
#endif
  int n = sampleCount(entry, exit);
  vec3 I = vec3(0.0);
  float A = 0.0, B = 1.0;
  bool terminated = false;
  float maxima[16];
  for (int o = 0; o < 16; ++o) maxima[o] = 0.0;
  uint found = 0u;
  ivec3 brick = ivec3(-1);
  bool visible = true;
  for (int k = 0; k < n;) {
    vec3 p = entry + float(k) * u_Step;
    Cell c = cellAt(p);
    if (BRICKS) {
      ivec3 b = c.b >> 3;
      if (b != brick) { brick = b; visible = brickVisible(b, true); }
      if (!visible) { k += stepsToLeave(p, b, u_Step); continue; }
    }
    int index = k++;
    uint density = densityOf(c);
    uint id = objectOf(c);
    if (id >= 16u) continue;
    if (CLIPPING && (u_KeepWhole & (1u << id)) == 0u && !clipKeeps(p)) continue;
    int o = int(id);
    int flags = flagsOf(o);
    if ((flags & PRESENT) == 0) continue;
    bool isLmip = HAS_LMIP && compositingOf(o) == 1;
    if (isLmip && (found & (1u << id)) != 0u) continue;
    vec4 classified = classify(o, density);
    float alpha = classified.a;
    if (!(alpha > 0.0)) continue;
    Grad g = Grad(vec3(0.0), 0.0);
    if ((flags & NEEDGRADIENT) != 0) {
#ifdef IMPORTANCE
      if (index == 0 && shifted && density != 0u) {
        // The first sample on the cut surface takes the countersink's normal.
        vec4 wall = texelFetch(u_FootprintB, ij, 0);
        g = Grad(wall.xyz, wall.w);
      } else
#endif
        g = gradientOf(c);
      if (!shifted && g.scaled < u_ThresholdGradient) continue;
    }
    vec3 C = shade(o, p, density, g, classified, alpha);
#ifdef IMPORTANCE
    if (dot(u_Direction, p) - u_PlaneOffset < depthMax) alpha = alpha * (o == important ? 1.0 : 0.0);
#endif
    if (isLmip) {
      vec3 ignoredI;
      float ignoredA;
      bool objectFound = false;
      lmip(o, C, alpha, density, maxima[o], ignoredI, ignoredA, objectFound);
      if (objectFound) found |= 1u << id;
    }
    if (A >= u_ThresholdOpacity) { terminated = true; break; }
    dvr(I, A, B, C, alpha);
  }
  if (!terminated) dvrBackground(I, A, B);
  o_Color = vec4(I, 1.0);
}
)GLSL";

// The footprint: per pixel the objects met walking back from the exit, each once with its depth.
constexpr const char* FOOTPRINT = R"GLSL(
uniform uint u_AllObjects;  // every object ID the grid holds
layout(location = 0) out uvec4 o_List;  // IDs in list order, 4 bits each (elements 0-7, 8-15), count
layout(location = 1) out vec4 o_Depth0;
layout(location = 2) out vec4 o_Depth1;
layout(location = 3) out vec4 o_Depth2;
layout(location = 4) out vec4 o_Depth3;
void main() {
  ivec2 ij = pixel();
  vec3 entry, exit;
  float depths[16];
  for (int e = 0; e < 16; ++e) depths[e] = 0.0;
  uint ids[2] = uint[2](0u, 0u);
  uint mask = 0u;
  int count = 0;
  if (intersect(originOf(ij), u_Direction, entry, exit)) {
    int n = sampleCount(entry, exit);
    vec3 back = -u_Step;
    for (int k = 0; k < n && mask != u_AllObjects;) {
      vec3 p = exit + float(k) * back;
      Cell c = cellAt(p);
      if (BRICKS) {
        ivec3 b = c.b >> 3;
        // Every ID the brick can give is in the list already.
        if ((texelFetch(u_Bricks, b, 0).b & ~mask) == 0u) { k += stepsToLeave(p, b, back); continue; }
      }
      ++k;
      uint id = idAt(nearestOf(c));
      if (id >= 16u || (mask & (1u << id)) != 0u) continue;
      if (CLIPPING && (u_KeepWhole & (1u << id)) == 0u && !clipKeeps(p)) continue;
      mask |= 1u << id;
      depths[count] = dot(u_Direction, p) - u_PlaneOffset;
      ids[count / 8] |= id << uint(4 * (count % 8));
      ++count;
    }
  }
  o_List = uvec4(ids[0], ids[1], uint(count), mask);
  o_Depth0 = vec4(depths[0], depths[1], depths[2], depths[3]);
  o_Depth1 = vec4(depths[4], depths[5], depths[6], depths[7]);
  o_Depth2 = vec4(depths[8], depths[9], depths[10], depths[11]);
  o_Depth3 = vec4(depths[12], depths[13], depths[14], depths[15]);
}
)GLSL";

}  // namespace

// The corners come from gl_VertexID alone, so no vertex buffer is read: IDs 0, 1 and 2 give (-1,
// -1), (3, -1) and (-1, 3). The long side runs through (1, 1), so the square from -1 to 1 lies
// wholly inside, without the inner edge that two triangles would have. The draw call must pass
// three vertices starting at 0. As pixel() reads gl_FragCoord, one window pixel stands for one
// column and row of the image plane.
std::string RayCasterProgramGL::vertexSource() {
  // One triangle that covers the viewport; every fragment is a ray.
  return R"GLSL(#version 330 core
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
)GLSL";
}

// Derives the part of a variant that follows from the pipelines. Each kind number met doubles as
// the index of its flag: an object that is TABLE, TONE and DVR (0, 2, 0) sets the first
// classification, third shading and first compositing flag. The flags of several objects add up,
// so a shader for many objects contains the code for each kind one of them has. A new kind
// therefore needs a flag here, a HAS_ line in defines() and its branch in the shader.
RayCasterProgramGL::Variant RayCasterProgramGL::Variant::of(
    Pass n_Pass, const std::array<PipelineTableGL::PipelineGL, PipelineTableGL::MAXOBJECTS>& n_Pipelines) {
  using Table = PipelineTableGL;
  // The modes and the shortcuts such as filtering or bricks are not set here, though defines()
  // writes them too; they keep the values a new Variant has until its holder changes them.
  Variant v;
  v.classifications = {false, false};
  v.shadings = {false, false, false, false};
  v.compositings = {false, false};
  // The normal shader names object 0 throughout, so the other entries would only add code it
  // cannot reach. The two-level shaders look up an object per sample, so there all entries count.
  const size_t objects = n_Pass == Pass::Normal ? 1 : n_Pipelines.size();
  for (size_t o = 0; o < objects; ++o) {
    const auto& kind = n_Pipelines[o].kind;
    if ((kind[3] & Table::PRESENT) == 0) continue;
    // A present object may still lack a stage, and NONE is -1, hence the tests for 0 or more
    // before a kind becomes an index.
    if (kind[0] >= 0) v.classifications[static_cast<size_t>(kind[0])] = true;
    if (kind[1] >= 0) v.shadings[static_cast<size_t>(kind[1])] = true;
    if (kind[2] >= 0) v.compositings[static_cast<size_t>(kind[2])] = true;
  }
  if (n_Pass == Pass::Normal) {
    const auto& general = n_Pipelines[0];
    // Set for the normal pass alone: with several objects the kinds differ from sample to sample
    // and must be read from the block.
    v.pipeline = general.kind;
    // True when shading would read the table entry the classification has just read; the shader
    // then reuses it and saves a texture read per sample. Phong over a table with row 0 for both
    // qualifies. Linear classification does not, whatever its rows, as classify() gives it black
    // with an opacity instead of a table entry. Because the row numbers enter here, two pipelines
    // of equal kinds can need different programs.
    v.sameRows = general.kind[0] == Table::TABLE && general.rows[0] == general.rows[1];
  }
  return v;
}

// Two sorts of macro come out. The modes, shortcuts and HAS_ names stand in ordinary conditions in
// the shader, so each must be defined, as true, false or a number, or code that uses it does not
// compile. CLASSIFY, SHADE, COMPOSITE, FLAGS and SAMEROWS are tested with #ifdef, so they are left
// out when they do not apply; defining one as false would still switch it on. The text depends on
// the variant alone, so equal variants give equal source.
std::string RayCasterProgramGL::Variant::defines() const {
  const auto flag = [](const char* n_Name, bool n_On) {
    return std::string("#define ") + n_Name + (n_On ? " true\n" : " false\n");
  };
  const auto number = [](const char* n_Name, int n_Value) {
    return std::string("#define ") + n_Name + " " + std::to_string(n_Value) + "\n";
  };
  // A mode of 0 takes the nearest voxel, another value weighs the eight corners. BRICKS lets a ray
  // leap over a brick of 8 cells a side in which no density is visible: at 5.0 with step 0.5 the
  // face at 8 is (8 - 5) / 0.5 = 6 steps off, so k rises by ceil(5.99) = 6. Taking off the
  // hundredth may land a ray just before the face, where the brick is left by one more step, but
  // does not carry it past a position beyond the face.
  std::string text = number("DENSITY_MODE", densityMode) + number("GRADIENT_MODE", gradientMode) +
                     number("ID_MODE", idMode) + flag("FILTERED", filtered) + flag("BRICKS", bricks) +
                     flag("SETTLE", settle) + flag("CLIPPING", clipping) +
                     flag("HAS_TABLE", classifications[0]) + flag("HAS_LINEAR", classifications[1]) +
                     flag("HAS_PHONG", shadings[0]) + flag("HAS_CONTOUR", shadings[1]) +
                     flag("HAS_TONE", shadings[2]) + flag("HAS_MIP", shadings[3]) +
                     flag("HAS_DVR", compositings[0]) + flag("HAS_LMIP", compositings[1]);
  // With these the compiler sees which stage kinds and flags object 0 has and can drop the
  // remaining branches. PRESENT, NEEDGRADIENT and SETTLES give 1 + 2 + 32, so FLAGS is 35. Only
  // kinds and flags are frozen: exponents, colours, thresholds and row numbers still come from the
  // uniform block and can change without a new program, as long as sameRows stays true to them.
  if (pipeline) {
    text += number("CLASSIFY", (*pipeline)[0]) + number("SHADE", (*pipeline)[1]) +
            number("COMPOSITE", (*pipeline)[2]) + number("FLAGS", (*pipeline)[3]);
  }
  if (sameRows) text += "#define SAMEROWS\n";
  return text;
}

std::string RayCasterProgramGL::fragmentSource(Pass n_Pass, const Variant& n_Variant) {
  // GLSL wants #version ahead of everything but comments and blank space, so the defines follow
  // it; they in turn precede COMMON, whose functions already use them.
  std::string source = "#version 330 core\n";
  // Importance-driven casting shares OBJECTS with the two-level pass; this define adds the
  // footprint textures, the moved start and the suppression of objects in front.
  if (n_Pass == Pass::Importance) source += "#define IMPORTANCE\n";
  source += n_Variant.defines();
  // Positions are in render units and cells in voxels. At voxel coordinate 3.25 the cell's lower
  // corner is 3 with weight 0.75 and the upper one 4 with weight 0.25; at 3.5 the nearest corner
  // is still 3. Single voxel reads outside the grid give 0. Object IDs cannot be averaged, so
  // objectOf() picks the corner whose ID is nearest the rounded mean: IDs 2 and 7 with weights 0.4
  // and 0.6 have mean 5, and 7 wins by a distance of 2 against 3. Of equal distances the first
  // corner wins.
  source += COMMON;
  switch (n_Pass) {
    case Pass::Normal:
      // Besides the opacity threshold, two tests end a ray early. settled() adds the most the rest
      // could bring and compares bytes: over black at A = 0.999, red 0.6 can reach 0.601, both
      // byte 153, while 0.6015 could still go from 153 to 154. gate holds this costly test back
      // until A exceeds 0.998 and, after a failure, until the remaining transparency has halved: A
      // = 0.9985 moves it to 0.99925. Local MIP stops at the first drop after a maximum above its
      // threshold: with 100, densities 50, 120, 110, 200 give 120.
      source += NORMAL;
      break;
    case Pass::TwoLevel:
    case Pass::Importance:
      // Objects are looked up per sample. IDs from 16 on are passed over, because the block and
      // maxima have 16 entries. Local MIP works as a filter per object: its maximum decides when
      // an object's samples stop, and those before are blended by dvr(). A ray ends on A >=
      // threshold before a sample is added, where the normal pass uses > after it. In
      // importance-driven casting a valid footprint moves the entry to the cut surface, if that
      // lies between entry and exit, and samples before depthMax keep their opacity only for the
      // most important object.
      source += OBJECTS;
      break;
    case Pass::Footprint:
      // Walks from the exit towards the viewer and notes each object at its first meeting, its
      // farthest kept sample. IDs take 4 bits, so sixteen fit in two words: the tenth object, at
      // count 9, goes into the second word at bit 4 · (9 % 8) = 4, and its depth into the second
      // component of o_Depth2. ID 0 looks like an unused slot, so a reader needs the count.
      // u_AllObjects must hold every ID present, or a walk could stop before an object is listed.
      // The nearest voxel gives the ID whatever ID_MODE says.
      source += FOOTPRINT;
      break;
  }
  return source;
}

// Needs a current OpenGL context, as QOpenGLShaderProgram makes its objects in it. No cache is
// kept: each call compiles and links anew, so a caller that draws often should hold on to the
// result.
std::unique_ptr<QOpenGLShaderProgram> RayCasterProgramGL::build(Pass n_Pass, const Variant& n_Variant) {
  auto program = std::make_unique<QOpenGLShaderProgram>();
  const std::string vertex = vertexSource(), fragment = fragmentSource(n_Pass, n_Variant);
  // The || chain stops at the first failing step, so log() tells of that step; the unfinished
  // program is freed when the Error leaves.
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex.c_str()) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment.c_str()) || !program->link())
    throw Error("The hardware renderer's shader does not build: " + program->log().toStdString());
  // Nothing is bound yet. GLSL 3.30 cannot name a texture unit or block binding in the source, so
  // the user of the program has to set the sampler uniforms, the plain uniforms and the binding of
  // Pipelines, a block of 16 · 224 = 3584 bytes, before drawing. The footprint pass writes
  // locations 0 to 4, the first as unsigned integers, so its framebuffer needs matching
  // attachments.
  return program;
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
