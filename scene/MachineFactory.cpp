/*
 * Turns a machine kind into a render machine and runs a whole rendering with it. The software kind
 * goes straight to RenderSetup, while the hardware kind goes through a provider held in one
 * process-wide slot behind a mutex. Installing a provider has to come before a hardware request,
 * which otherwise ends in an Error. renderScene joins the steps: prepare the scene, create the
 * machine, set its run options, render, deliver the frame. The remaining functions forward to
 * RenderMachineSW, so callers need not name that class.
 */
#include "scene/MachineFactory.h"

#include <mutex>

#include "math/Error.h"
#include "render/RenderMachineSW.h"

namespace Pramo::Scenes {

using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;

namespace {

// The hardware machine's provider: installed by the program for its run, read by every face.
std::mutex providerMutex;
// Read and written under providerMutex only; empty until install fills it.
MachineFactory::Provider hardwareProvider;

// Returns a copy, so the provider's callbacks run after the lock is released. A callback that
// itself calls install or availability would otherwise lock the same mutex twice, and a provider
// replaced meanwhile stays alive for its current user. The software kind yields an empty provider.
MachineFactory::Provider providerOf(Scene::Machine n_Kind) {
  const std::lock_guard lock(providerMutex);
  return n_Kind == Scene::Machine::Hardware ? hardwareProvider : MachineFactory::Provider{};
}

MachineFactory::Availability availabilityOf(const MachineFactory::Provider& n_Provider) {
  // create decides whether a provider counts as present: one with only an availability callback is
  // reported as missing.
  if (!n_Provider.create) return {false, "This program has no hardware renderer", std::string()};
  // Without an availability callback the machine is taken as available, with no description.
  return n_Provider.availability ? n_Provider.availability()
                                 : MachineFactory::Availability{true, std::string(), std::string()};
}

}  // namespace

void MachineFactory::install(Scene::Machine n_Kind, Provider n_Provider) {
  // Checked before the lock, so a refused call leaves the slot as it was.
  if (n_Kind != Scene::Machine::Hardware) throw Error("The software machine is built in");
  const std::lock_guard lock(providerMutex);
  hardwareProvider = std::move(n_Provider);
}

MachineFactory::Availability MachineFactory::availability(Scene::Machine n_Kind) {
  if (n_Kind == Scene::Machine::Software) return {true, std::string(), "the processor"};
  return availabilityOf(providerOf(n_Kind));
}

std::shared_ptr<Interfaces::IRenderMachine> MachineFactory::create(
    Scene::Machine n_Kind, std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
    std::shared_ptr<ImagePlane> n_Plane, Tools::Color n_BackColor,
    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas, const RenderSetup::MachineSettings& n_Settings) {
  if (n_Kind == Scene::Machine::Software)
    return RenderSetup::createMachine(std::move(n_Data), std::move(n_Plane), n_BackColor, std::move(n_Canvas),
                                      n_Settings);
  // One copy serves both the check and the creation; another thread's install between the two
  // cannot pair one provider's answer with another's machine.
  const Provider provider = providerOf(n_Kind);
  const Availability available = availabilityOf(provider);
  // The availability callback is asked anew at each creation, and its reason becomes part of the
  // message. This check also keeps an empty create function from being called.
  if (!available.Available) throw Error("The hardware renderer cannot render here: " + available.Reason);
  return provider.create(std::move(n_Data), std::move(n_Plane), n_BackColor, std::move(n_Canvas), n_Settings);
}

std::shared_ptr<Interfaces::IRenderMachine> MachineFactory::create(
    std::shared_ptr<Volume::DataStructures::VolumeData> n_Data, std::shared_ptr<ImagePlane> n_Plane,
    Tools::Color n_BackColor, std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
    const RenderSetup::MachineSettings& n_Settings) {
  return create(Scene::Machine::Software, std::move(n_Data), std::move(n_Plane), n_BackColor,
                std::move(n_Canvas), n_Settings);
}

std::shared_ptr<Interfaces::IRenderMachine> MachineFactory::create(
    const PreparedScene& n_Scene, Scene::Machine n_Kind,
    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas) {
  // The scene is const, so its data and plane pointers are copied and n_Scene can be used for
  // further machines.
  return create(n_Kind, n_Scene.Data, n_Scene.Plane, n_Scene.Background, std::move(n_Canvas),
                n_Scene.Settings);
}

int32_t MachineFactory::resolutionOf(const ImagePlane& n_Plane) {
  return RenderMachineSW::resolutionOf(n_Plane);
}

void MachineFactory::describeRayGrid(const ImagePlane& n_Plane, int32_t n_Resolution,
                                     const Volume::DataStructures::Dimensions& n_Dimensions,
                                     double n_SamplingDistance,
                                     VolumeRenderer::SWVolumeRenderer::RenderPass& n_Pass,
                                     const Volume::Spacing& n_Scale) {
  RenderMachineSW::describeRayGrid(n_Plane, n_Resolution, n_Dimensions, n_SamplingDistance, n_Pass, n_Scale);
}

void MachineFactory::startProgress(VolumeRenderer::SWVolumeRenderer::RenderPass& n_Pass,
                                   Interfaces::IProgressWin& n_Window, bool n_SecondPass) {
  RenderMachineSW::startProgress(n_Pass, n_Window, n_SecondPass);
}

void MachineFactory::prepareSkipping(const Volume::DataStructures::VolumeData& n_Data,
                                     const RenderSetup::MachineSettings& n_Settings, int n_Threads) {
  // Of the settings, only the gradient threshold and the two gradient modes enter this
  // preparation; changing another setting does not change what is passed on.
  RenderMachineSW::prepareSkipping(n_Data, n_Settings.GradientThreshold,
                                   static_cast<int8_t>(n_Settings.GradientInterpolationMode),
                                   static_cast<int8_t>(n_Settings.GradientEstimationMode), n_Threads);
}

std::shared_ptr<Interfaces::FrameBuffer> renderScene(
    const Scene& n_Scene, std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
    std::shared_ptr<Interfaces::IOpenGLCanvas> n_Sink, std::shared_ptr<Interfaces::IProgressWin> n_Progress,
    std::function<bool()> n_Cancelled, int n_Threads) {
  const PreparedScene prepared = prepareScene(n_Scene, std::move(n_Data));
  // n_Sink is copied here, not moved, because it is needed again after rendering.
  auto machine = MachineFactory::create(prepared, n_Scene.MachineKind, n_Sink);
  // Threads, progress and cancel check must be in place before render() starts, as the machine
  // works with them during the run.
  machine->setThreadCount(n_Threads);
  machine->setProgressWin(n_Progress);
  machine->setCancelCheck(std::move(n_Cancelled));
  machine->render();
  // The frame may be null after a cancelled run, hence the test before it is drawn.
  const auto& frame = machine->getFrameBuffer();
  // With a progress window the machine hands the frame over itself.
  if (!n_Progress && n_Sink && frame) n_Sink->drawImage(frame);
  // Returned as a shared pointer of its own, so the frame outlives the machine, which is released
  // on return.
  return frame;
}

}  // namespace Pramo::Scenes
