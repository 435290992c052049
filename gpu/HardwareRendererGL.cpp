/*
 * Connects the hardware ray caster to the machine factory for the lifetime of one object.
 * install() makes the casting thread, then registers a provider whose two functions build a
 * HardwareMachineGL or ask the thread for its availability. The provider holds the thread weakly,
 * while the renderer object holds it strongly.
 */
#include "gpu/HardwareRendererGL.h"

#include "gpu/CastingThreadGL.h"
#include "gpu/HardwareMachineGL.h"
#include "scene/MachineFactory.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

using Scenes::MachineFactory;
using Scenes::Scene;

HardwareRendererGL::HardwareRendererGL() : m_Thread(std::make_shared<CastingThreadGL>()) {}

std::unique_ptr<HardwareRendererGL> HardwareRendererGL::install() {
  std::unique_ptr<HardwareRendererGL> renderer(new HardwareRendererGL);
  // Weak, so that the copies kept by the provider and its machines do not prolong the thread's
  // life; when lock() gives null, the availability is a plain false with a reason.
  const std::weak_ptr<CastingThreadGL> thread = renderer->m_Thread;
  MachineFactory::Provider provider;
  provider.create = [thread](std::shared_ptr<Volume::DataStructures::VolumeData> n_Data,
                             std::shared_ptr<MachineFactory::ImagePlane> n_Plane, Tools::Color n_BackColor,
                             std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
                             const SWVolumeRenderer::RenderSetup::MachineSettings& n_Settings) {
    return std::make_shared<HardwareMachineGL>(thread, std::move(n_Data), std::move(n_Plane), n_BackColor,
                                               std::move(n_Canvas), n_Settings);
  };
  provider.availability = [thread] {
    const auto running = thread.lock();
    if (!running) return MachineFactory::Availability{false, "The hardware renderer has stopped", {}};
    const RenderMachineGL::Availability a = running->availability();
    return MachineFactory::Availability{a.Available, a.Reason, a.Description};
  };
  MachineFactory::install(Scene::Machine::Hardware, std::move(provider));
  return renderer;
}

HardwareRendererGL::~HardwareRendererGL() {
  // The kind is emptied before the thread is released, so the factory stops offering it first.
  MachineFactory::install(Scene::Machine::Hardware, {});
  m_Thread.reset();
}

RenderMachineGL::Availability HardwareRendererGL::availability() const { return m_Thread->availability(); }

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
