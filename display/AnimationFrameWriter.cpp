#include "display/AnimationFrameWriter.h"

#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"

namespace Pramo::Tools::OpenGLTools {

using VolumeRenderer::SWVolumeRenderer::AnimationStepper;

void AnimationFrameWriter::write(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture) const {
  const QImage image = DrawModelGLSW::GetBitmap(*n_Picture.FrameBuffer, n_Picture.CanvasWidth,
                                                n_Picture.CanvasHeight, n_Picture.Resolution);
  PictureWriter::save(image, AnimationStepper::framePath(m_Directory, n_Frame).string(),
                      PictureWriter::PictureFormat::TIFF);
}

}  // namespace Pramo::Tools::OpenGLTools
