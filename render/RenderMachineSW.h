#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/CastingOptions.h"
#include "engine/ClipRegion.h"
#include "engine/IPramoCompositingModel.h"
#include "engine/IRenderer.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "ports/Ports.h"
#include "render/IRenderMachine.h"
#include "volume/VolumeData.h"

namespace Pramo::VolumeRenderer::RenderPrimitives {
class ImagePlane;
class Footprint;
}  // namespace Pramo::VolumeRenderer::RenderPrimitives

namespace Pramo::VolumeRenderer::SWVolumeRenderer {

struct RenderPass;

/// Renders one image of the data set by software ray casting: normal, two-level or
/// importance-driven. Rows of rays are cast in parallel (Tools::parallelFor); every worker casts with its
/// own copies of the pipelines (their concrete models resolved once per pass), and the frame buffer, the
/// progress calls and the image plane's final view direction are those of a caster that takes the rays one
/// after another in grid order. The rays march through the grid by RenderCalculations::RayMarch, which
/// holds every skipping rule; each shortcut has its switch in CastingOptions.
///
/// `start_Raycasting` runs on the caller's thread (a render worker or the animation editor's
/// thread); it blocks until the image is done or cancelled.
class RenderMachineSW final : public Interfaces::IRenderMachine {
 public:
  using VolumeData = Volume::DataStructures::VolumeData;
  using ImagePlaneType = RenderPrimitives::ImagePlane;
  using Footprint = RenderPrimitives::Footprint;
  using Vector3 = Tools::Vector3;
  using FrameBuffer = Interfaces::FrameBuffer;
  /// Entry and exit point of a ray (both absent on a miss), indexed by ENTRYPOINT / EXITPOINT.
  using IntersectionPoints = std::array<std::optional<Vector3>, 2>;

  static constexpr int32_t ENTRYPOINT = 0;
  static constexpr int32_t EXITPOINT = 1;

  /// All references absent, no frame buffer.
  RenderMachineSW();
  /// Stores the four arguments and allocates the frame buffer of 3·R·R bytes, R the plane's
  /// resolution rounded to nearest (ties to even).
  RenderMachineSW(std::shared_ptr<VolumeData> n_Dataset, std::shared_ptr<ImagePlaneType> n_ImagePlane,
                  Tools::Color n_BackColor, std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas);
  ~RenderMachineSW() override;
  RenderMachineSW(const RenderMachineSW&) = delete;
  RenderMachineSW& operator=(const RenderMachineSW&) = delete;

  //! @{ \name IRenderMachine properties (each setter stores its value and nothing else)
  void TwoLevelRendering(bool n_Value) { m_IsTwoLevel = n_Value; }
  void ImportanceDrivenRendering(bool n_Value) { m_IsImportance = n_Value; }
  void SampingDistance(double n_Value) { m_SamplingDistance = n_Value; }
  void set_SampingDistance(double n_Value) { SampingDistance(n_Value); }
  void OpacityThreshold(double n_Value) { m_ThresholdOpacity = n_Value; }
  void GradientThreshold(double n_Value) { m_ThresholdGradient = n_Value; }
  void GradientEstimationMode(int8_t n_Mode) { m_GradientEstimationMode = n_Mode; }
  void DensityInterpolationMode(int8_t n_Mode) { m_DensityInterpolationMode = n_Mode; }
  void GradientInterpolationMode(int8_t n_Mode) { m_GradientInterpolationMode = n_Mode; }
  void VoxelIDInterpolationMode(int8_t n_Mode) { m_VoxelIDInterpolationMode = n_Mode; }
  /// The crop box, clip planes and kept-whole objects (in voxel units, as the samples lie).
  void Clipping(const ClipRegion& n_Region) { m_Clipping = n_Region; }
  const ClipRegion& Clipping() const { return m_Clipping; }
  void ImagePlane(std::shared_ptr<ImagePlaneType> n_ImagePlane) override {
    m_ImagePlane = std::move(n_ImagePlane);
  }
  const std::shared_ptr<ImagePlaneType>& ImagePlane() const override { return m_ImagePlane; }
  void Data(std::shared_ptr<VolumeData> n_Data) { m_DataSet = std::move(n_Data); }
  const std::shared_ptr<VolumeData>& Data() const override { return m_DataSet; }
  double samplingDistance() const override { return m_SamplingDistance; }
  /// Whether start_Raycasting casts importance-driven (both flags set).
  bool importanceDriven() const override { return m_IsTwoLevel && m_IsImportance; }
  //! @}

  void setOpenGLCanvas(std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas) override {
    m_Canvas = std::move(n_Canvas);
  }
  void setProgressWin(std::shared_ptr<Interfaces::IProgressWin> n_ProgressWin) override {
    m_ProgressWin = std::move(n_ProgressWin);
  }
  void setGUIHandler(Interfaces::GUIHandler n_GUIHandler) override { m_GUIHandler = std::move(n_GUIHandler); }
  /// A cancel request without a progress window (null for none): asked before every row, from
  /// the workers; once it says yes the casting stops there, as if the progress window had been
  /// closed (no frame buffer, nothing drawn).
  void setCancelCheck(std::function<bool()> n_Cancelled) override { m_CancelCheck = std::move(n_Cancelled); }

  /// The image (3·R·R bytes, first row nearest the plane's LBottom corner); null after a
  /// cancelled casting.
  const std::shared_ptr<FrameBuffer>& getFrameBuffer() const override { return m_FrameBuffer; }

  /// Entry and exit point of the ray from n_StartPoint along the plane's view direction, which is
  /// normalised in place first. Both absent when the ray misses the clipping box (or starts in it).
  IntersectionPoints calculate_IntersectionPoints(const Vector3& n_StartPoint);

  /// One complete rendering: dispatch by the two flags, then closing the progress window, handing
  /// the image to the canvas and starting the GUI handler.
  void start_Raycasting();
  void do_NormalRayCasting();
  void do_TwoLevelRayCasting();
  /// The footprint of every ray, or null when the user cancelled.
  std::shared_ptr<Footprint> generateFootprint();
  void do_ImportanceDrivenRayCasting(std::shared_ptr<Footprint> n_Footprint);
  /// The seam's one call: start_Raycasting, with the footprint's rows exchanged between the
  /// processes of a job where an exchange is set.
  void render() override;

  //! @{ \name threads and statistics
  /// Worker threads for the casting; 0 (the default) uses every core.
  void setThreadCount(int n_Threads) override { m_ThreadCount = n_Threads < 0 ? 0 : n_Threads; }
  /// The number of threads a casting uses (every core for 0, capped by a process-wide limit).
  int threadCount() const override;
  /// The shortcuts the casting may take (all by default); the picture is the same with any of them.
  void setCastingOptions(const CastingOptions& n_Options) override { m_Options = n_Options; }
  const CastingOptions& castingOptions() const { return m_Options; }
  /// The bytes that gradients estimated while casting may take when they are kept (the
  /// gradientBricks shortcut): by default the memory limit `DataLoader::MaxUsableMemory` (megabytes
  /// as the loader's estimate counts them) as it is when a pass starts; empty for that default.
  void setGradientMemoryBytes(std::optional<size_t> n_Bytes) { m_GradientMemoryBytes = n_Bytes; }
  size_t gradientMemoryBytes() const;
  /// Skipping of samples that cannot contribute (on by default): where every density has opacity
  /// 0 for the pipelines that could take them, or where every stored gradient is too short for
  /// the gradient threshold of pipelines that need gradients, and ending rays whose pixel is
  /// settled; the footprint pass passes over bricks whose IDs its ray has met. Switches the
  /// skipping shortcuts of the casting options together.
  void setEmptySpaceSkipping(bool n_On) override;
  /// Sample positions visited by the last casting (footprint pass included).
  uint64_t samplesVisited() const override { return m_SamplesVisited; }
  /// Samples the last casting shaded and composited (both levels' first level in object casting).
  uint64_t samplesShaded() const override { return m_SamplesShaded; }
  double footprintMilliseconds() const override { return m_FootprintMilliseconds; }
  double castMilliseconds() const override { return m_CastMilliseconds; }
  /// Bytes held by the skipping structures the last casting used (brick summary, brick flags,
  /// per-cell gradient bits), for the memory budget.
  size_t skippingMemoryBytes() const override { return m_SkippingMemoryBytes; }
  /// Wall time the last casting spent on its skipping structures (a summary kept from an earlier
  /// frame costs nothing).
  double skippingMilliseconds() const override { return m_SkippingMilliseconds; }
  //! @}

  //! @{ \name a share of the frame (the other rows cast elsewhere, e.g. by other processes)
  /// Rows [First, Last) of the ray grid, counted from the plane's LBottom edge.
  using RowRange = Interfaces::IRenderMachine::RowRange;
  /// Casts only these rows in every pass (every row when empty); the rows left out keep the bytes
  /// the frame buffer has. Each row still counts as its share of the whole frame in the progress,
  /// and the plane's view direction ends as a casting of every row leaves it, so that the rows of
  /// several machines put together are the frame of one.
  void setRowSelection(std::vector<RowRange> n_Rows) override { m_RowSelection = std::move(n_Rows); }
  const std::vector<RowRange>& rowSelection() const { return m_RowSelection; }
  /// The footprint's rows of this machine's selection go to the other processes, and theirs come
  /// in, between the two passes of importance-driven casting.
  void setExchange(Exchange n_Exchange) override { m_Exchange = std::move(n_Exchange); }
  /// Called after each row this machine casts (from the workers, maybe several at once), with true
  /// in the footprint pass; null for none.
  void setRowObserver(std::function<void(bool n_Footprint)> n_Observer) override {
    m_RowObserver = std::move(n_Observer);
  }
  /// The rays per side of a machine built with n_Plane: its resolution rounded to nearest (ties to
  /// even), 0 where that is no size from 1 to 65535.
  static int32_t resolutionOf(const ImagePlaneType& n_Plane);
  /// The ray grid a casting of n_Plane with n_Resolution rays per side over a volume of
  /// n_Dimensions uses: rows, columns, corner and steps, the clipping box and the sampling distance;
  /// in render units n_Scale per voxel (the data set's renderSpacing()).
  static void describeRayGrid(const ImagePlaneType& n_Plane, int32_t n_Resolution,
                              const Volume::DataStructures::Dimensions& n_Dimensions,
                              double n_SamplingDistance, RenderPass& n_Pass,
                              const Volume::Spacing& n_Scale = Volume::UNITSPACING);
  /// The progress of a pass over n_Pass's rows as the machine starts it on n_Window: the share of
  /// one row of the whole frame and the bar's step; for the second pass of importance-driven
  /// casting also the window's new texts.
  static void startProgress(RenderPass& n_Pass, Interfaces::IProgressWin& n_Window, bool n_ImportancePass);
  //! @}

  /// Builds, ahead of a first casting, what casting n_Data with these settings and the default
  /// shortcuts keeps with the grid (the brick summary, the short-gradient cells), so that the
  /// first frame does not wait for it; a casting with other settings builds what it needs itself.
  /// n_Threads as setThreadCount.
  static void prepareSkipping(const VolumeData& n_Data, double n_ThresholdGradient,
                              int8_t n_GradientInterpolationMode, int8_t n_GradientEstimationMode,
                              int n_Threads = 0);

  /// A float carried as a decimal of at most 7 significant digits, in units of 1e-12.
  static int64_t toDecimalUnits(float n_Value);

 private:
  enum class Mode { Normal, TwoLevel, Importance, Footprint };
  struct PassState;
  struct KeptFlags;

  /// Runs one pass over the ray grid; false when the user cancelled.
  bool runPass(Mode n_Mode, Footprint* n_Footprint);
  /// The pass's geometry, settings, interpolators and progress accounting.
  void setUpPass(Mode n_Mode, Footprint* n_Footprint, PassState& n_State);
  /// The skipping structures of the pass's pipelines.
  void buildSkipping(Mode n_Mode, Footprint* n_Footprint, PassState& n_State);
  /// Casts every row (in parallel where the options allow); false when the user cancelled.
  bool castRows(Mode n_Mode, Footprint* n_Footprint, PassState& n_State);
  void ensureFrameBuffer();
  /// Closes the progress window, hands the frame to the canvas and starts the GUI handler.
  void finishRendering();

  std::shared_ptr<VolumeData> m_DataSet;
  std::shared_ptr<ImagePlaneType> m_ImagePlane;
  std::shared_ptr<Interfaces::IRenderer> m_GlobalRenderer;
  std::shared_ptr<Interfaces::IPramoCompositingModel> m_PramoCompositingModel;
  Tools::Color m_BackColor;
  std::shared_ptr<Interfaces::IProgressWin> m_ProgressWin;
  Interfaces::GUIHandler m_GUIHandler;
  std::function<bool()> m_CancelCheck;
  std::vector<RowRange> m_RowSelection;
  std::function<void(bool)> m_RowObserver;
  Exchange m_Exchange;
  std::shared_ptr<Interfaces::IOpenGLCanvas> m_Canvas;
  bool m_IsTwoLevel = false;
  bool m_IsImportance = false;
  int8_t m_GradientEstimationMode = 0;
  int8_t m_DensityInterpolationMode = 1;
  int8_t m_GradientInterpolationMode = 1;
  int8_t m_VoxelIDInterpolationMode = 0;
  double m_SamplingDistance = 1.0;
  double m_ThresholdOpacity = 1.0;
  double m_ThresholdGradient = 0.01;
  ClipRegion m_Clipping;
  std::shared_ptr<FrameBuffer> m_FrameBuffer;

  int32_t m_Resolution = 0;
  int m_ThreadCount = 0;
  CastingOptions m_Options;
  uint64_t m_SamplesVisited = 0;
  uint64_t m_SamplesShaded = 0;
  double m_SkippingMilliseconds = 0.0;
  double m_FootprintMilliseconds = 0.0;
  double m_CastMilliseconds = 0.0;
  size_t m_SkippingMemoryBytes = 0;
  std::optional<size_t> m_GradientMemoryBytes;
  /// The brick flags of the last pass, with what they were made of.
  std::shared_ptr<const KeptFlags> m_KeptFlags;
};

}  // namespace Pramo::VolumeRenderer::SWVolumeRenderer
