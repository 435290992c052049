#include "gpu/HardwareMachineGL.h"

#include "gpu/CastingThreadGL.h"
#include "math/Error.h"

namespace Pramo::VolumeRenderer::GLVolumeRenderer {

HardwareMachineGL::HardwareMachineGL(std::weak_ptr<CastingThreadGL> n_Thread,
                                     std::shared_ptr<VolumeData> n_Data,
                                     std::shared_ptr<ImagePlaneType> n_Plane, Tools::Color n_BackColor,
                                     std::shared_ptr<Interfaces::IOpenGLCanvas> n_Canvas,
                                     const MachineSettings& n_Settings)
    : m_Thread(std::move(n_Thread)),
      m_Data(std::move(n_Data)),
      m_Plane(std::move(n_Plane)),
      m_BackColor(n_BackColor),
      m_Canvas(std::move(n_Canvas)),
      m_Settings(n_Settings) {}

namespace {

/// The shared machine lets go of one rendering's data set, camera, progress window and cancel
/// check when the casting ends, however it ends; its context and textures stay.
struct ReleaseAfterCasting {
  RenderMachineGL& machine;
  ~ReleaseAfterCasting() {
    machine.Data(nullptr);
    machine.ImagePlane(nullptr);
    machine.setProgressWin(nullptr);
    machine.setCancelCheck(nullptr);
  }
};

}  // namespace

void HardwareMachineGL::render() {
  if (!m_RowSelection.empty() || m_Exchange)
    throw Error("The hardware machine renders whole frames in one process only.");
  const auto thread = m_Thread.lock();
  if (!thread) throw Error("The hardware renderer has stopped");
  m_FrameBuffer.reset();
  thread->run([this](RenderMachineGL& n_Machine) {
    const ReleaseAfterCasting release{n_Machine};
    n_Machine.Data(m_Data);
    n_Machine.ImagePlane(m_Plane);
    n_Machine.BackColor(m_BackColor);
    n_Machine.setOpenGLCanvas(nullptr);
    n_Machine.setGUIHandler(nullptr);
    n_Machine.setProgressWin(m_ProgressWin);
    n_Machine.setCancelCheck(m_CancelCheck);
    n_Machine.setOptions(m_Options);
    n_Machine.configure(m_Settings);
    n_Machine.cast();
    m_FrameBuffer = n_Machine.getFrameBuffer();
    m_CastMilliseconds = n_Machine.castMilliseconds();
    m_FootprintMilliseconds = n_Machine.importanceDriven() ? n_Machine.footprintMilliseconds() : 0.0;
    m_UploadMilliseconds = n_Machine.uploadMilliseconds();
    m_ContextDescription = n_Machine.contextDescription();
  });
  // The end of a rendering, as the software machine ends one, on the caller's thread.
  RenderMachineGL::endRendering(m_ProgressWin.get(), m_Canvas.get(), m_FrameBuffer, m_GUIHandler);
}

}  // namespace Pramo::VolumeRenderer::GLVolumeRenderer
