#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "math/Color.h"
#include "ports/Ports.h"
#include "render/IRenderMachine.h"
#include "scene/RenderSetup.h"
#include "scene/Scene.h"
#include "scene/SceneSetup.h"

namespace Pramo::VolumeRenderer::SWVolumeRenderer {
struct RenderPass;
}

namespace Pramo::Scenes {

/// Chooses and builds the machine that renders a scene; the one place above the render layer that
/// names a concrete machine.
class MachineFactory {
 public:
  using IRenderMachine = Interfaces::IRenderMachine;
  using ImagePlane = VolumeRenderer::RenderPrimitives::ImagePlane;

  /// A machine of n_Kind on the data set, the camera (held, not copied), the background and the
  /// canvas, configured with the settings in the window's order. Throws Pramo::Error for a kind
  /// this program cannot render with, naming the reason.
  static std::shared_ptr<IRenderMachine> create(Scene::Machine n_Kind,
                                                std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
                                                std::shared_ptr<ImagePlane> n_Plane, Tools::Color n_BackColor,
                                                std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
                                                const RenderSetup::MachineSettings& n_Settings);
  /// The software machine.
  static std::shared_ptr<IRenderMachine> create(std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
                                                std::shared_ptr<ImagePlane> n_Plane, Tools::Color n_BackColor,
                                                std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
                                                const RenderSetup::MachineSettings& n_Settings);
  /// A machine for a prepared scene.
  static std::shared_ptr<IRenderMachine> create(
      const PreparedScene& n_Scene, Scene::Machine n_Kind,
      std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas = nullptr);

  //! @{ \name machines of the layers above this one
  /// Whether a kind can render here, and if not why not (for a tool tip or a message).
  struct Availability {
    bool Available = false;
    std::string Reason;
    /// What renders when available (the graphics driver, for the hardware machine).
    std::string Description;
  };
  /// Builds a machine of a kind whose layer lies above this one (the hardware machine): a program
  /// that renders with it installs it (GLVolumeRenderer::HardwareRendererGL::install).
  struct Provider {
    std::function<std::shared_ptr<IRenderMachine>(
        std::shared_ptr<Volume::DataStructures::VolumeData>, std::shared_ptr<ImagePlane>, Tools::Color,
        std::shared_ptr<Interfaces::IOpenGLCanvas>, const RenderSetup::MachineSettings&)>
        create;
    std::function<Availability()> availability;
  };
  /// Installs n_Provider for n_Kind (the software kind is built in); an empty provider removes it.
  /// Any thread.
  static void install(Scene::Machine n_Kind, Provider n_Provider);
  /// Available, or not with the reason (a kind without a provider is not part of the program).
  static Availability availability(Scene::Machine n_Kind);
  //! @}

  //! @{ \name what the faces need to know of the machine's work ahead of it
  /// Rays per side of a machine built with n_Plane (its resolution rounded, ties to even; 0 when
  /// that is no size).
  static int32_t resolutionOf(const ImagePlane& n_Plane);
  /// The ray grid a rendering of n_Plane casts (rows, columns, corner and steps, clipping box).
  static void describeRayGrid(const ImagePlane& n_Plane, int32_t n_Resolution,
                              const Volume::DataStructures::Dimensions& n_Dimensions,
                              double n_SamplingDistance, VolumeRenderer::SWVolumeRenderer::RenderPass& n_Pass,
                              const Volume::Spacing& n_Scale = Volume::UNITSPACING);
  /// The progress of a pass over n_Pass's rows as the machine starts it on n_Window.
  static void startProgress(VolumeRenderer::SWVolumeRenderer::RenderPass& n_Pass,
                            Interfaces::IProgressWin& n_Window, bool n_SecondPass);
  /// Builds ahead of a first frame what rendering n_Data with these settings keeps with the grid.
  static void prepareSkipping(const Volume::DataStructures::VolumeData& n_Data,
                              const RenderSetup::MachineSettings& n_Settings, int n_Threads = 0);
  //! @}
};

/// The one call that renders a scene: prepareScene on the data set, a machine from the factory,
/// the frame handed to n_Sink (may be null), progress on n_Progress (may be null) and n_Cancelled
/// asked before every row (may be null). The frame, or null when cancelled.
std::shared_ptr<Interfaces::FrameBuffer> renderScene(
    const Scene& n_Scene, std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Sink, std::shared_ptr<Interfaces::IProgressWin> n_Progress,
    std::function<bool()> n_Cancelled, int n_Threads = 0);

}  // namespace Pramo::Scenes
