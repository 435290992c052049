/*
 * Casts an image plane's rays through a volume with OpenGL in an offscreen context and reads the
 * picture back as RGB bytes. render() goes through cast() to one of three modes, and each mode
 * that draws a picture ends in castPass. Importance-driven rendering draws twice: the first draw
 * lists the objects along the rays, the CPU turns the lists into start depths and wall normals,
 * and the second draw reads these as textures. ResourcesGL keeps programs, textures and copies of
 * uploaded data between frames. The context has to come first and the upload before the draw,
 * because the choice of program reads the uploaded pipelines.
 */
#include "gpu/RenderMachineGL.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "engine/ImagePlane.h"
#include "gpu/OffscreenContextGL.h"
#include "gpu/PipelineTableGL.h"
#include "gpu/RayCasterProgramGL.h"
#include "gpu/VolumeTexturesGL.h"
#include "math/Error.h"
#include "math/Parallel.h"
#include "models/Footprint.h"
#include "render/RenderPass.h"
#include "scene/MachineFactory.h"
#include "volume/GradientEstimationSW.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

using Scenes::MachineFactory;
using SWVolumeRenderer::RenderPass;
using Tools::Vector3;

namespace {

// These numbers serve twice: drawBands binds the textures to them and setUniforms writes the same
// values into the sampler uniforms. Both sides have to take them from here, or a sampler reads
// another texture.
enum Unit { DENSITY = 0, IDS, GRADIENTS, BRICKS, TF, VISIBLE, FOOTPRINTA, FOOTPRINTB, FILTERED };
// One integer target for the object list and four float targets with four depths each, which gives
// room for 4 * 4 = 16 elements per pixel.
constexpr int FOOTPRINTTARGETS = 5;

// Makes a single-level texture whose texels are read exactly as stored. Nearest filtering is
// required for the integer formats, which OpenGL cannot filter linearly. Null data allocates
// storage with undefined contents, which is enough for a render target. The context that will own
// the texture must be current.
std::unique_ptr<QOpenGLTexture> texture2D(QOpenGLTexture::TextureFormat n_Format, int n_Width, int n_Height,
                                          QOpenGLTexture::PixelFormat n_PixelFormat,
                                          QOpenGLTexture::PixelType n_PixelType, const void* n_Data) {
  auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
  texture->setFormat(n_Format);
  texture->setSize(n_Width, n_Height);
  // Format, size and level count have to be set before allocateStorage, which fixes them.
  texture->setMipLevels(1);
  texture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
  texture->setWrapMode(QOpenGLTexture::ClampToEdge);
  texture->allocateStorage(n_PixelFormat, n_PixelType);
  if (n_Data != nullptr) {
    QOpenGLPixelTransferOptions options;
    // The source rows are tightly packed, so no padding to OpenGL's default of four bytes may be
    // assumed.
    options.setAlignment(1);
    texture->setData(n_PixelFormat, n_PixelType, n_Data, &options);
  }
  return texture;
}

}  // namespace

/// The GL objects of one context.
struct ResourcesGL {
  /// The programs built so far, by pass and specialisation (its #define lines).
  std::map<std::pair<int, std::string>, std::unique_ptr<QOpenGLShaderProgram>> programs;
  // Points into the map above, which owns the program. drawBands sets it before setUniforms reads
  // it, and it stays valid because entries are not removed while these resources live.
  QOpenGLShaderProgram* program = nullptr;
  // CPU copy of the uploaded pipelines, from which variantOf picks the specialisation. It is
  // current only after upload().
  std::array<PipelineTableGL::PipelineGL, PipelineTableGL::MAXOBJECTS> pipelines{};
  VolumeTexturesGL volume;
  std::unique_ptr<QOpenGLTexture> tf, visible, footprintA, footprintB, color;
  std::vector<std::unique_ptr<QOpenGLTexture>> footprintTargets;
  // What the GPU holds at the moment. upload() compares new tables with these copies and skips the
  // transfer when they match.
  std::vector<float> tfRows;
  std::vector<uint32_t> tfVisible;
  std::vector<uint8_t> block;
  int tfWidth = 0, tfRowCount = 0;
  GLuint vao = 0, ubo = 0, fbo = 0, footprintFbo = 0;
  // Edge length of the current targets. Zero means none yet, and since the callers ask for at
  // least 1, the first pass creates them.
  int colorSize = 0, footprintSize = 0;
};

/// What every pass of one casting shares.
struct RenderMachineGL::Geometry {
  // Holds the ray grid and also the progress state, which drawBands changes while it draws.
  RenderPass pass;
  Vector3 direction;  // every ray's unit direction
  std::unique_ptr<SWVolumeRenderer::DirectionSequence> sequence;
  int32_t resolution = 0;
};

// Finds out by really creating a context, which is destroyed again on return. When that fails,
// Reason carries the message and Description stays at its default.
RenderMachineGL::Availability RenderMachineGL::availability() {
  Availability result;
  std::string reason;
  auto context = OffscreenContextGL::create(reason);
  result.Available = context != nullptr;
  result.Reason = reason;
  if (context) result.Description = context->description();
  return result;
}

RenderMachineGL::RenderMachineGL(std::shared_ptr<VolumeData> n_Dataset,
                                 std::shared_ptr<ImagePlaneType> n_ImagePlane, Tools::Color n_BackColor,
                                 std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas)
    : m_DataSet(std::move(n_Dataset)),
      m_ImagePlane(std::move(n_ImagePlane)),
      m_BackColor(n_BackColor),
      m_Canvas(std::move(n_Canvas)) {}

RenderMachineGL::~RenderMachineGL() { releaseContext(); }

// Frees the GL objects before the context, since deleting them needs it current. The four plain
// names have no destructor and must be deleted by hand, while the textures and programs go with
// m_Resources. Without a context it does nothing, so repeated calls are harmless.
void RenderMachineGL::releaseContext() {
  if (!m_Context) return;
  if (m_Context->makeCurrent() && m_Resources) {
    auto& gl = m_Context->gl();
    if (m_Resources->vao != 0) gl.glDeleteVertexArrays(1, &m_Resources->vao);
    if (m_Resources->ubo != 0) gl.glDeleteBuffers(1, &m_Resources->ubo);
    if (m_Resources->fbo != 0) gl.glDeleteFramebuffers(1, &m_Resources->fbo);
    if (m_Resources->footprintFbo != 0) gl.glDeleteFramebuffers(1, &m_Resources->footprintFbo);
    m_Resources.reset();
  }
  m_Resources.reset();
  m_Context.reset();
}

void RenderMachineGL::ensureContext() {
  // A context can be current on one thread at a time, so it is reused only on the thread that
  // created it. A call from another thread, or a failed makeCurrent, rebuilds everything: the new
  // ResourcesGL has no programs and empty copies, so the next upload sends the tables again.
  if (m_Context && m_ContextThread == std::this_thread::get_id() && m_Context->makeCurrent()) return;
  releaseContext();
  std::string reason;
  m_Context = OffscreenContextGL::create(reason);
  if (!m_Context) throw Error("The hardware renderer is not available: " + reason);
  m_ContextThread = std::this_thread::get_id();
  m_ContextDescription = m_Context->description();
  m_Resources = std::make_unique<ResourcesGL>();
  auto& gl = m_Context->gl();
  gl.glGenVertexArrays(1, &m_Resources->vao);
  gl.glGenBuffers(1, &m_Resources->ubo);
  gl.glGenFramebuffers(1, &m_Resources->fbo);
  gl.glGenFramebuffers(1, &m_Resources->footprintFbo);
}

// Brings the GPU up to date with the data set and sends only what differs from the last upload. If
// nothing was sent, the reported time is 0 and not the time spent comparing.
void RenderMachineGL::upload() {
  auto& gl = m_Context->gl();
  ResourcesGL& r = *m_Resources;
  const auto start = std::chrono::steady_clock::now();
  bool uploaded = r.volume.update(*m_DataSet, m_GradientEstimationMode, m_Options.filteredReads);
  GLint maxSize = 0;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const PipelineTableGL table = PipelineTableGL::of(*m_DataSet, maxSize);
  r.pipelines = table.pipelines();
  const auto* bytes = reinterpret_cast<const uint8_t*>(table.pipelines().data());
  std::vector<uint8_t> block(bytes,
                             bytes + sizeof(PipelineTableGL::PipelineGL) * PipelineTableGL::MAXOBJECTS);
  // Compared as raw bytes. The copy in a new ResourcesGL is empty, so the first call sends the
  // block.
  if (block != r.block) {
    uploaded = true;
    gl.glBindBuffer(GL_UNIFORM_BUFFER, r.ubo);
    gl.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(block.size()), block.data(), GL_DYNAMIC_DRAW);
    r.block = std::move(block);
  }
  // The width is compared as well as the values, because the same floats with another row length
  // are a different texture. The visible counts are replaced together with the rows, so both
  // textures keep the same size.
  if (!r.tf || table.rows() != r.tfRows || table.width() != r.tfWidth) {
    r.tf = texture2D(QOpenGLTexture::RGBA32F, table.width(), table.rowCount(), QOpenGLTexture::RGBA,
                     QOpenGLTexture::Float32, table.rows().data());
    r.visible = texture2D(QOpenGLTexture::R32U, table.width(), table.rowCount(), QOpenGLTexture::Red_Integer,
                          QOpenGLTexture::UInt32, table.visibleCounts().data());
    r.tfRows = table.rows();
    r.tfWidth = table.width();
    r.tfRowCount = table.rowCount();
    uploaded = true;
  }
  m_UploadMilliseconds =
      uploaded ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
               : 0.0;
}

// Fills g from the image plane, the data set's size and spacing and the sampling distance. It
// makes no GL call, but both pointers must be set, which the callers check first.
void RenderMachineGL::geometry(Geometry& g) const {
  g.resolution = MachineFactory::resolutionOf(*m_ImagePlane);
  MachineFactory::describeRayGrid(*m_ImagePlane, g.resolution, m_DataSet->VolumeDimension(),
                                  m_SamplingDistance, g.pass, m_DataSet->renderSpacing());
  g.pass.backColor = m_BackColor;
  g.pass.background = Tools::toChannels(m_BackColor);
  // The software machine normalises the plane's vector once per ray; every ray's value is the
  // first one's once the sequence has settled, which it does at once for a unit vector.
  g.sequence = std::make_unique<SWVolumeRenderer::DirectionSequence>(*m_ImagePlane->ViewDirection());
  g.direction = g.sequence->ray(0);
}

// Writes back the view direction as it stands after one normalisation per ray, so that the plane
// ends up as the software machine would leave it. A grid of 512 x 512 asks for the value after
// 262144 rays. castPass calls it only for a finished picture, so a cancelled one leaves the
// plane's vector alone.
void RenderMachineGL::leaveViewDirection(const Geometry& n_Geometry) {
  const uint64_t rays =
      static_cast<uint64_t>(n_Geometry.pass.rows) * static_cast<uint64_t>(n_Geometry.pass.columns);
  *m_ImagePlane->ViewDirection() = n_Geometry.sequence->normalised(rays);
}

// Packs the crop box and the enabled planes into at most 12 rows of four floats. A box takes six
// rows, which leaves room for six planes, and without a box twelve fit. Enabled planes beyond that
// are not sent.
void RenderMachineGL::setClipUniforms(QOpenGLShaderProgram& n_Program) {
  // Each box face and plane as (normal, offset), in single precision.
  std::array<float, 4 * 12> rows{};
  int count = 0;
  const auto add = [&](double n_X, double n_Y, double n_Z, double n_Offset) {
    const double row[4] = {n_X, n_Y, n_Z, n_Offset};
    for (int c = 0; c < 4; ++c) rows[static_cast<size_t>(4 * count + c)] = static_cast<float>(row[c]);
    ++count;
  };
  // A point p is inside a face when normal * p >= offset. With Lower 10 and Upper 50 on the first
  // axis the rows are (1, 0, 0, 10) and (-1, 0, 0, -50). For x = 30 both hold, as 30 >= 10 and -30
  // >= -50, while x = 60 fails the second, as -60 < -50.
  if (const auto& box = m_Clipping.CropBox) {
    for (size_t a = 0; a < 3; ++a) {
      double n[3] = {0.0, 0.0, 0.0};
      n[a] = 1.0;
      add(n[0], n[1], n[2], box->Lower[a]);
      n[a] = -1.0;
      add(n[0], n[1], n[2], -box->Upper[a]);
    }
  }
  for (const auto& plane : m_Clipping.Planes)
    if (plane.Enabled && count < 12) add(plane.Normal[0], plane.Normal[1], plane.Normal[2], plane.Offset);
  auto& gl = m_Context->gl();
  n_Program.setUniformValue("u_ClipCount", count);
  if (count > 0) gl.glUniform4fv(n_Program.uniformLocation("u_Clip"), count, rows.data());
  gl.glUniform1ui(n_Program.uniformLocation("u_KeepWhole"), m_Clipping.KeepWhole);
}

// Hands the frame's geometry, thresholds and texture units to the program that drawBands has just
// bound; Qt and OpenGL write uniforms to the bound program. A specialised program may lack some of
// the names, and their location of -1 is then silently ignored.
void RenderMachineGL::setUniforms(Pass n_Pass, const Geometry& g) {
  QOpenGLShaderProgram& program = *m_Resources->program;
  auto& gl = m_Context->gl();
  auto vec = [](const Vector3& v) {
    return QVector3D(static_cast<float>(v.X()), static_cast<float>(v.Y()), static_cast<float>(v.Z()));
  };
  const RenderPass& pass = g.pass;
  program.setUniformValue("u_LeftBottom", vec(pass.leftBottom));
  program.setUniformValue("u_Horizontal", vec(pass.horizontal));
  program.setUniformValue("u_Vertical", vec(pass.vertical));
  program.setUniformValue("u_Direction", vec(g.direction));
  // The step is multiplied out in double and narrowed to float once. A direction of (0, 0, 1) with
  // a sampling distance of 0.5 gives (0, 0, 0.5).
  program.setUniformValue("u_Step", vec(g.direction.multSkalar(m_SamplingDistance)));
  // As the direction has length 1, this is the signed distance of the grid's corner from the
  // origin along the rays: a corner at (-64, -64, -200) and direction (0, 0, 1) give -200.
  program.setUniformValue("u_PlaneOffset", static_cast<float>(g.direction.dotProd(pass.leftBottom)));
  program.setUniformValue("u_Upper",
                          QVector3D(static_cast<float>(pass.upper[0]), static_cast<float>(pass.upper[1]),
                                    static_cast<float>(pass.upper[2])));
  program.setUniformValue("u_Lower",
                          QVector3D(static_cast<float>(pass.lower[0]), static_cast<float>(pass.lower[1]),
                                    static_cast<float>(pass.lower[2])));
  program.setUniformValue("u_Scale",
                          QVector3D(static_cast<float>(pass.scale[0]), static_cast<float>(pass.scale[1]),
                                    static_cast<float>(pass.scale[2])));
  program.setUniformValue("u_Sampling", static_cast<float>(m_SamplingDistance));
  const auto& dims = m_DataSet->VolumeDimension();
  // Called directly because Qt's three-component overload takes floats, which an integer vector
  // uniform does not accept.
  gl.glUniform3i(program.uniformLocation("u_Dims"), dims[0], dims[1], dims[2]);
  program.setUniformValue("u_ThresholdOpacity", static_cast<float>(m_ThresholdOpacity));
  program.setUniformValue("u_ThresholdGradient", static_cast<float>(m_ThresholdGradient));
  program.setUniformValue("u_Background",
                          QVector3D(pass.background[0], pass.background[1], pass.background[2]));
  // The factor has to match the estimation mode that upload() passed on for the gradients, since
  // the two estimators scale differently.
  const SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimator;
  const double scale =
      m_GradientEstimationMode == SWVolumeRenderer::RenderCalculations::GradientEstimationSW::BY_4DREGRESSION
          ? estimator.scaleFactorRegression()
          : estimator.scaleFactorDifferences();
  program.setUniformValue("u_GradientScale", static_cast<float>(scale));
  program.setUniformValue("u_TFWidth", m_Resources->tfWidth);
  setClipUniforms(program);
  program.setUniformValue("u_DensityFiltered", static_cast<int>(FILTERED));
  program.setUniformValue("u_Density", static_cast<int>(DENSITY));
  program.setUniformValue("u_IDs", static_cast<int>(IDS));
  program.setUniformValue("u_Gradients", static_cast<int>(GRADIENTS));
  program.setUniformValue("u_Bricks", static_cast<int>(BRICKS));
  program.setUniformValue("u_TF", static_cast<int>(TF));
  program.setUniformValue("u_Visible", static_cast<int>(VISIBLE));
  if (n_Pass == Pass::Importance) {
    program.setUniformValue("u_FootprintA", static_cast<int>(FOOTPRINTA));
    program.setUniformValue("u_FootprintB", static_cast<int>(FOOTPRINTB));
  }
  if (n_Pass == Pass::Footprint)
    gl.glUniform1ui(program.uniformLocation("u_AllObjects"), m_Resources->volume.objectMask());
  // A program in which the block is not active reports GL_INVALID_INDEX and needs no binding.
  // Binding point 0 is the one drawBands attaches the buffer to.
  const GLuint index = gl.glGetUniformBlockIndex(program.programId(), "Pipelines");
  if (index != GL_INVALID_INDEX) gl.glUniformBlockBinding(program.programId(), index, 0);
}

// Draws one pass into the framebuffer the caller has bound, band by band, and returns false if it
// was cancelled. After a false the target is only partly drawn and must not be read.
bool RenderMachineGL::drawBands(Pass n_Pass, const Geometry& g, bool n_ImportancePass) {
  auto& gl = m_Context->gl();
  ResourcesGL& r = *m_Resources;
  // Progress counting changes the pass although the geometry comes in as const. This is defined
  // only because castPass and generateFootprint both hand in a Geometry that is not itself const.
  RenderPass& pass = const_cast<RenderPass&>(g.pass);
  if (m_ProgressWin) MachineFactory::startProgress(pass, *m_ProgressWin, n_ImportancePass);
  const RayCasterProgramGL::Variant variant = variantOf(n_Pass);
  // The key contains the #define text, so a change of mode builds a further program and keeps the
  // old one, while thresholds and colours are uniforms and cause no build. If build throws, the
  // slot stays null and the next call tries again.
  auto& slot = r.programs[{static_cast<int>(n_Pass), variant.defines()}];
  // The cast goes by number, so the two Pass enums must keep equal values.
  if (!slot) slot = RayCasterProgramGL::build(static_cast<RayCasterProgramGL::Pass>(n_Pass), variant);
  r.program = slot.get();
  slot->bind();
  setUniforms(n_Pass, g);
  r.volume.bind(DENSITY, IDS, GRADIENTS, BRICKS, FILTERED);
  r.tf->bind(TF);
  r.visible->bind(VISIBLE);
  if (n_Pass == Pass::Importance) {
    r.footprintA->bind(FOOTPRINTA);
    r.footprintB->bind(FOOTPRINTB);
  }
  gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, r.ubo);
  // The core profile draws nothing without a bound vertex array, even though no attributes are set
  // up for it here.
  gl.glBindVertexArray(r.vao);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_BLEND);
  // The viewport spans the whole grid and only the scissor moves. Pixel coordinates are therefore
  // the same in whichever band a pixel falls, and the band height does not alter the picture.
  gl.glViewport(0, 0, pass.columns, pass.rows);
  gl.glEnable(GL_SCISSOR_TEST);
  const int band = bandRows(pass.columns, pass.rows);
  bool cancelled = false;
  for (int32_t row = 0; row < pass.rows && !cancelled; row += band) {
    if (m_CancelCheck && m_CancelCheck()) {
      cancelled = true;
      break;
    }
    // The last band may be shorter: 600 rows in bands of 256 give 256, 256 and 88.
    const int32_t rows = std::min(band, pass.rows - row);
    gl.glScissor(0, row, pass.columns, rows);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    // Draw calls return before the GPU is done. Waiting here makes the progress count finished
    // rows and lets a cancellation take effect after at most one band.
    gl.glFinish();
    // Progress is reported row by row although a band is drawn at once. The break leaves only this
    // inner loop; the flag ends the outer one.
    for (int32_t k = 0; k < rows; ++k)
      if (!pass.rowDone()) {
        cancelled = true;
        break;
      }
  }
  gl.glDisable(GL_SCISSOR_TEST);
  slot->release();
  if (cancelled) return false;
  if (m_ProgressWin) m_ProgressWin->setProgressbarToMaximum();
  return true;
}

// Starts from the kinds of stage found in the uploaded pipelines and adds the machine's modes and
// options. Whatever is set here becomes part of the program's key, so a value that changes often
// would cause many builds.
RayCasterProgramGL::Variant RenderMachineGL::variantOf(Pass n_Pass) const {
  auto variant =
      RayCasterProgramGL::Variant::of(static_cast<RayCasterProgramGL::Pass>(n_Pass), m_Resources->pipelines);
  variant.densityMode = m_DensityInterpolationMode;
  variant.gradientMode = m_GradientInterpolationMode;
  variant.idMode = m_VoxelIDInterpolationMode;
  variant.filtered = m_Options.filteredReads;
  variant.bricks = m_Options.emptyBricks;
  variant.settle = m_Options.settledPixels;
  variant.clipping =
      m_Clipping.CropBox.has_value() || std::any_of(m_Clipping.Planes.begin(), m_Clipping.Planes.end(),
                                                    [](const auto& n_Plane) { return n_Plane.Enabled; });
  return variant;
}

// Chooses how many rows one draw covers. An explicit option wins, even if it exceeds the picture,
// because drawBands cuts the last band to fit.
int RenderMachineGL::bandRows(int32_t n_Columns, int32_t n_Rows) const {
  if (m_Options.bandRows > 0) return m_Options.bandRows;
  // Nothing asks between bands: one draw, which a software rasteriser spreads over every core.
  if (!m_ProgressWin && !m_CancelCheck) return std::max(1, n_Rows);
  // A software rasteriser (llvmpipe) shares a draw out in tiles of 64 x 64 pixels, one tile per
  // core at a time: a band of whole tile rows with two tiles per core keeps every core busy.
  constexpr int TILE = 64;
  // Both divisions round up. With 500 columns and 16 threads: (500 + 63) / 64 = 8 tiles per row,
  // then (32 + 7) / 8 = 4 tile rows, so a band has 256 rows.
  const int tilesPerRow = std::max(1, (n_Columns + TILE - 1) / TILE);
  const int tileRows = std::max(1, (2 * Tools::hardwareThreads() + tilesPerRow - 1) / tilesPerRow);
  return tileRows * TILE;
}

// Draws one pass into the colour target and copies it to m_FrameBuffer. Returns false with no
// frame when cancelled, and throws on missing input, an unknown interpolation code or an unusable
// target.
bool RenderMachineGL::castPass(Pass n_Pass) {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  for (const int8_t mode :
       {m_DensityInterpolationMode, m_GradientInterpolationMode, m_VoxelIDInterpolationMode})
    if (mode != 0 && mode != 1)
      throw Error("The hardware renderer knows the interpolation codes 0 and 1 only");
  const auto start = std::chrono::steady_clock::now();
  ensureContext();
  upload();
  Geometry g;
  geometry(g);
  auto& gl = m_Context->gl();
  ResourcesGL& r = *m_Resources;
  // A texture needs at least one pixel per side, so a resolution of 0 still gets a 1 x 1 target.
  const int R = std::max(1, g.resolution);
  if (r.colorSize != R) {
    r.color =
        texture2D(QOpenGLTexture::RGBA32F, R, R, QOpenGLTexture::RGBA, QOpenGLTexture::Float32, nullptr);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.color->textureId(), 0);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw Error("The hardware renderer cannot draw into a frame of " + std::to_string(R) + " pixels");
    // Stored only after the completeness check, so a size that failed is set up again on the next
    // call instead of being taken as ready.
    r.colorSize = R;
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, r.fbo);
  const bool done = drawBands(n_Pass, g, n_Pass == Pass::Importance);
  if (!done) {
    m_FrameBuffer.reset();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  writeFrame(g);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  leaveViewDirection(g);
  m_CastMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return true;
}

// Reads the colour target back and converts it to bytes. The framebuffer of castPass must still be
// bound.
void RenderMachineGL::writeFrame(const Geometry& g) {
  auto& gl = m_Context->gl();
  const RenderPass& pass = g.pass;
  const size_t R = static_cast<size_t>(g.resolution);
  // A new buffer every frame: the last one may be on its way to a canvas.
  m_FrameBuffer = std::make_shared<FrameBuffer>(3 * R * R, 0);
  std::vector<float> pixels(static_cast<size_t>(pass.columns) * static_cast<size_t>(pass.rows) * 4);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glReadPixels(0, 0, pass.columns, pass.rows, GL_RGBA, GL_FLOAT, pixels.data());
  uint8_t* out = m_FrameBuffer->data();
  for (int32_t j = 0; j < pass.rows; ++j) {
    for (int32_t i = 0; i < pass.columns; ++i) {
      // Source and target have different row lengths. With 100 columns, R = 128 and pixel i = 2, j
      // = 1, the floats start at 4 * 102 = 408 and the bytes at 3 * 130 = 390.
      const float* p = pixels.data() + (static_cast<size_t>(j) * pass.columns + i) * 4;
      uint8_t* px = out + 3 * (static_cast<size_t>(j) * R + static_cast<size_t>(i));
      if (p[3] == 0.0f) {
        // A ray that missed the volume holds the background's own bytes.
        px[0] = m_BackColor.R;
        px[1] = m_BackColor.G;
        px[2] = m_BackColor.B;
      } else {
        for (int c = 0; c < 3; ++c) px[c] = Tools::toByte(p[c]);
      }
    }
  }
}

// Refuses a row selection or an exchange before any work starts, as castPass covers the whole grid
// by itself.
void RenderMachineGL::render() {
  if (!m_RowSelection.empty() || m_Exchange)
    throw Error("The hardware machine renders whole frames in one process only.");
  start_Raycasting();
}

// The old frame is dropped first, so a cancelled rendering does not leave the previous picture
// behind. Importance without two-level rendering matches no branch and leaves the frame null.
void RenderMachineGL::cast() {
  m_FrameBuffer.reset();
  if (m_IsTwoLevel && !m_IsImportance) {
    do_TwoLevelRayCasting();
  } else if (m_IsTwoLevel && m_IsImportance) {
    // A null footprint means the first draw was cancelled, and the second is then skipped.
    if (auto footprint = generateFootprint()) do_ImportanceDrivenRayCasting(std::move(footprint));
  } else if (!m_IsTwoLevel && !m_IsImportance) {
    do_NormalRayCasting();
  }
}

void RenderMachineGL::start_Raycasting() {
  cast();
  endRendering(m_ProgressWin.get(), m_Canvas.get(), m_FrameBuffer, m_GUIHandler);
}

// Closes the progress window before drawing. The image goes to the canvas only if that window was
// active, while the GUI handler, if set, is called in either case.
void RenderMachineGL::endRendering(Interfaces::IProgressWin* n_ProgressWin,
                                   Interfaces::IOpenGLCanvas* n_Canvas,
                                   const std::shared_ptr<FrameBuffer>& n_Frame,
                                   const Interfaces::GUIHandler& n_GUIHandler) {
  if (n_ProgressWin && n_ProgressWin->isWindowActive()) {
    n_ProgressWin->Close();
    if (n_Canvas) {
      try {
        n_Canvas->drawImage(n_Frame);
      } catch (...) {
        // A canvas that fails to draw does not spoil the rendering.
      }
    }
  }
  if (n_GUIHandler) n_GUIHandler();
}

// Copies the settings through the setters and narrows the modes to int8_t. Interpolation codes
// other than 0 and 1 are rejected later, in castPass.
void RenderMachineGL::configure(const SWVolumeRenderer::RenderSetup::MachineSettings& n_Settings) {
  DensityInterpolationMode(static_cast<int8_t>(n_Settings.DensityInterpolationMode));
  GradientEstimationMode(static_cast<int8_t>(n_Settings.GradientEstimationMode));
  VoxelIDInterpolationMode(static_cast<int8_t>(n_Settings.VoxelIDInterpolationMode));
  GradientInterpolationMode(static_cast<int8_t>(n_Settings.GradientInterpolationMode));
  SampingDistance(n_Settings.SamplingDistance);
  TwoLevelRendering(n_Settings.TwoLevelRendering);
  ImportanceDrivenRendering(n_Settings.ImportanceDrivenRendering);
  OpacityThreshold(n_Settings.OpacityThreshold);
  GradientThreshold(n_Settings.GradientThreshold);
  Clipping(n_Settings.Clipping);
}

// A missing data set passes this check on purpose of order: castPass throws for it with its own
// message.
void RenderMachineGL::do_NormalRayCasting() {
  if (m_DataSet && !m_DataSet->getGeneralDataObject().RenderModel())
    throw Error("The general object has no render pipeline");
  castPass(Pass::Normal);
}

void RenderMachineGL::do_TwoLevelRayCasting() { castPass(Pass::TwoLevel); }

// Draws the list of objects along each ray and unpacks it into a Footprint. Returns null when
// cancelled. The Footprint holds plain CPU data, so no GL resource has to outlive the call for it.
std::shared_ptr<RenderMachineGL::Footprint> RenderMachineGL::generateFootprint() {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  const auto start = std::chrono::steady_clock::now();
  ensureContext();
  upload();
  Geometry g;
  geometry(g);
  auto& gl = m_Context->gl();
  ResourcesGL& r = *m_Resources;
  const int R = std::max(1, g.resolution);
  if (r.footprintSize != R) {
    r.footprintTargets.clear();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, r.footprintFbo);
    for (int t = 0; t < FOOTPRINTTARGETS; ++t) {
      r.footprintTargets.push_back(t == 0 ? texture2D(QOpenGLTexture::RGBA32U, R, R,
                                                      QOpenGLTexture::RGBA_Integer, QOpenGLTexture::UInt32,
                                                      nullptr)
                                          : texture2D(QOpenGLTexture::RGBA32F, R, R, QOpenGLTexture::RGBA,
                                                      QOpenGLTexture::Float32, nullptr));
      gl.glFramebufferTexture2D(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + t), GL_TEXTURE_2D,
                                r.footprintTargets.back()->textureId(), 0);
    }
    const GLenum targets[FOOTPRINTTARGETS] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                              GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                                              GL_COLOR_ATTACHMENT4};
    // The list of draw buffers belongs to the framebuffer object, so setting it once when the
    // targets are made is enough.
    gl.glDrawBuffers(FOOTPRINTTARGETS, targets);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      throw Error("The hardware renderer cannot draw the footprint of " + std::to_string(R) + " pixels");
    r.footprintSize = R;
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, r.footprintFbo);
  if (!drawBands(Pass::Footprint, g, false)) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_FrameBuffer.reset();
    return nullptr;
  }
  const RenderPass& pass = g.pass;
  const size_t count = static_cast<size_t>(pass.columns) * static_cast<size_t>(pass.rows);
  std::vector<uint32_t> lists(count * 4);
  std::vector<float> depths(count * 16);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  // An integer target must be read with an integer format; GL_RGBA would be an error here.
  gl.glReadPixels(0, 0, pass.columns, pass.rows, GL_RGBA_INTEGER, GL_UNSIGNED_INT, lists.data());
  std::vector<float> part(count * 4);
  for (int t = 1; t < FOOTPRINTTARGETS; ++t) {
    gl.glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + t));
    gl.glReadPixels(0, 0, pass.columns, pass.rows, GL_RGBA, GL_FLOAT, part.data());
    // Gathers the four float targets so that one pixel's 16 depths lie side by side. Component 2
    // of target 3 lands at 4 * (3 - 1) + 2 = 10, the depth of element 10.
    for (size_t k = 0; k < count; ++k)
      for (int e = 0; e < 4; ++e)
        depths[k * 16 + static_cast<size_t>(4 * (t - 1) + e)] = part[k * 4 + static_cast<size_t>(e)];
  }
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);

  auto footprint = std::make_shared<Footprint>(g.resolution, g.resolution, m_ImagePlane, m_SamplingDistance,
                                               std::const_pointer_cast<const VolumeData>(m_DataSet));
  Interfaces::FootprintArrayList list;
  list.reserve(Footprint::MAXELEMENTS);
  for (int32_t j = 0; j < pass.rows; ++j) {
    for (int32_t i = 0; i < pass.columns; ++i) {
      const size_t k = static_cast<size_t>(j) * pass.columns + i;
      // The third component holds the number of elements, and the first two hold their IDs. Pixels
      // with none are skipped and keep the footprint's initial state.
      const uint32_t elements = lists[k * 4 + 2];
      if (elements == 0) continue;
      list.clear();
      for (uint32_t e = 0; e < elements; ++e) {
        // IDs take four bits each, eight to a component, so they range from 0 to 15. Element 10 is
        // in component 10 / 8 = 1, shifted down by 4 * 2 = 8 bits.
        const auto id = static_cast<uint16_t>((lists[k * 4 + e / 8] >> (4 * (e % 8))) & 0xF);
        const auto* object = m_DataSet->getObjectMember(id);
        // An ID without an object in the data set is kept, with importance 0.
        list.emplace_back(id, object != nullptr ? object->Importance() : uint16_t{0}, depths[k * 16 + e]);
      }
      footprint->setFootprintArrayList(i, j, list);
    }
  }
  m_FootprintMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return footprint;
}

// Evaluates the footprint on the CPU, packs the answers into two textures and draws the second
// pass with them. Throws if the footprint or the importance compositing model is missing.
void RenderMachineGL::do_ImportanceDrivenRayCasting(std::shared_ptr<Footprint> n_Footprint) {
  if (!m_DataSet || !m_ImagePlane) throw Error("The render machine has no data set or no image plane");
  if (!n_Footprint) throw Error("Importance-driven ray casting needs a footprint");
  const auto model = m_DataSet->getIPramoCompositingModel();
  if (!model) throw Error("The data set has no importance compositing model");
  n_Footprint->setSlope(model->getCountersinkSlope());
  n_Footprint->setGradientScaleFactor(model->getGradientScaleFactor());
  n_Footprint->calculateDistanceArray();
  // The footprint comes from the caller, so no context need be current on this thread yet.
  // castPass asks again below and normally keeps this one, and with it the textures stored in
  // m_Resources.
  ensureContext();

  // Per pixel what the second pass asks the footprint: the start depth, the depth and ID of the
  // ray's most important object, and the countersink's normal for the first sample.
  const int32_t width = n_Footprint->getWidth(), height = n_Footprint->getHeight();
  std::vector<float> a(static_cast<size_t>(width) * height * 4, 0.0f), b(a.size(), 0.0f);
  const SWVolumeRenderer::RenderCalculations::GradientEstimationSW estimator;
  const double scale =
      m_GradientEstimationMode == 1 ? estimator.scaleFactorRegression() : estimator.scaleFactorDifferences();
  const Tools::Matrix4 rotation = m_ImagePlane->RotMatrix();
  const Footprint& footprint = *n_Footprint;
  // A call writes only to its own row of a and b and uses its own list, so no locking is needed.
  // No GL call may go in here, because the context is current on the calling thread only.
  Tools::parallelFor(height, 0, [&](int j, int) {
    Interfaces::FootprintArrayList list;
    list.reserve(Footprint::MAXELEMENTS);
    for (int32_t i = 0; i < width; ++i) {
      float* pa = a.data() + (static_cast<size_t>(j) * width + i) * 4;
      float* pb = b.data() + (static_cast<size_t>(j) * width + i) * 4;
      const double newDepth = footprint.calculateDistanceOfNewStartingPoint(i, j);
      const double depthMax = footprint.calculateDepthOfObjectWithMaxImpAlongFootprintAL(i, j);
      // The footprint's mark for no depth is mapped explicitly to the lowest float instead of
      // being narrowed.
      pa[1] = depthMax == -Footprint::MAXVALUE ? -std::numeric_limits<float>::max()
                                               : static_cast<float>(depthMax);
      // Stays -1 if the ray's list yields no object; real IDs start at 0.
      pa[2] = -1.0f;
      if (footprint.getFootprintArrayList(i, j, list)) {
        int best = -32768;
        for (const auto& element : list) {
          // Importance is compared as a signed number, so 0xFFFF counts as -1 and loses to 0. On a
          // tie the earlier element stays: importances 3, 7, 7 pick the second.
          const int importance = static_cast<int16_t>(element.getImportance());
          if (importance > best) {
            best = importance;
            pa[2] = static_cast<float>(element.getObjectID());
          }
        }
      }
      // The fourth component tells whether there is a new start depth. Where it stays 0, the depth
      // and the wall's four values are 0 too and carry no meaning.
      if (newDepth != -Footprint::MAXVALUE) {
        pa[0] = static_cast<float>(newDepth);
        pa[3] = 1.0f;
        const Tools::Gradient wall = footprint.modifyGradient(i, j, scale, rotation);
        const Vector3& v = wall.GradientVector();
        pb[0] = static_cast<float>(v.X());
        pb[1] = static_cast<float>(v.Y());
        pb[2] = static_cast<float>(v.Z());
        pb[3] = static_cast<float>(wall.ScaledLength());
      }
    }
  });
  ResourcesGL& r = *m_Resources;
  r.footprintA = texture2D(QOpenGLTexture::RGBA32F, width, height, QOpenGLTexture::RGBA,
                           QOpenGLTexture::Float32, a.data());
  r.footprintB = texture2D(QOpenGLTexture::RGBA32F, width, height, QOpenGLTexture::RGBA,
                           QOpenGLTexture::Float32, b.data());
  castPass(Pass::Importance);
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
