/*
 * Turns a rendered animation frame into a TIFF file in the writer's directory. The picture is
 * staged completely first and committed last, with the caller's hook between the two, so an
 * exception from the hook means commit() is never reached.
 */
#include "display/AnimationFrameWriter.h"

#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"

namespace Pramo::Tools::OpenGLTools {

using VolumeRenderer::SWVolumeRenderer::AnimationStepper;

void AnimationFrameWriter::write(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture,
                                 const std::function<void()>& n_BeforeCommit) const {
  const QImage image = DrawModelGLSW::GetBitmap(*n_Picture.FrameBuffer, n_Picture.CanvasWidth,
                                                n_Picture.CanvasHeight, n_Picture.Resolution);
  const auto staged = PictureWriter::stage(image, AnimationStepper::framePath(m_Directory, n_Frame).string(),
                                           PictureWriter::PictureFormat::TIFF);
  if (n_BeforeCommit) n_BeforeCommit();
  staged->commit();
}

}  // namespace Pramo::Tools::OpenGLTools
