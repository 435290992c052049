/*
 * Builds small lit scenes, renders them with the software or the hardware machine, and measures
 * and pictures how far the two frames lie apart. A test makes a scene, may change its settings,
 * and passes the same scene to both frame functions, so both machines see identical input. The
 * frames come back as plain bytes, three per pixel, row after row, and the comparison and the
 * pictures depend on that layout.
 */
#include "HardwareScenes.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>

#include "gpu/RenderMachineGL.h"
#include "render/RenderMachineSW.h"
#include "support/Scenes.h"

namespace Pramo::Testing {

using VolumeRenderer::GLVolumeRenderer::RenderMachineGL;
using VolumeRenderer::SWVolumeRenderer::RenderMachineSW;
using VolumeRenderer::SWVolumeRenderer::RenderSetup;

HardwareScene hardwareScene(int n_Size, int16_t n_Resolution, const std::vector<int8_t>& n_Codes,
                            bool n_StoredGradients, double n_AngleY, double n_AngleX) {
  HardwareScene scene;
  scene.data = ellipsoidHead(n_Size, n_StoredGradients);
  assignPipelines(*scene.data, n_Codes);
  scene.plane = turnedView(scene.data->VolumeDimension(), n_Resolution, n_AngleY, n_AngleX);
  // The light needs both the volume and the plane, so it comes last; a caller that replaces the
  // plane afterwards has to light the scene again.
  lightScene(*scene.data, *scene.plane);
  scene.settings = RenderSetup::MachineSettings::fromDefaults();
  scene.settings.SamplingDistance = 0.5;
  scene.settings.GradientEstimationMode = 0;
  return scene;
}

std::vector<uint8_t> softwareFrame(const HardwareScene& n_Scene) {
  RenderMachineSW machine(n_Scene.data, n_Scene.plane, n_Scene.background, nullptr);
  configure(machine, n_Scene.settings);
  machine.start_Raycasting();
  // The bytes are copied out, so the frame outlives the local machine.
  return *machine.getFrameBuffer();
}

std::vector<uint8_t> hardwareFrame(const HardwareScene& n_Scene) {
  RenderMachineGL machine(n_Scene.data, n_Scene.plane, n_Scene.background, nullptr);
  configure(machine, n_Scene.settings);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

FrameDifference compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FrameDifference d;
  // Frames that cannot be compared get the worst values, with the PSNR left at 0, so a missing or
  // wrongly sized frame fails a tolerance instead of passing as equal.
  if (a.size() != b.size() || a.empty()) {
    d.maxDifference = 255;
    d.farShare = 1.0;
    return d;
  }
  double squares = 0.0;
  size_t far = 0;
  for (size_t k = 0; k < a.size(); k += 3) {
    // The worst of the three channels decides for the pixel, so one that is off in several
    // channels counts once in the far share.
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int difference = std::abs(int(a[k + c]) - int(b[k + c]));
      squares += double(difference) * difference;
      worst = std::max(worst, difference);
    }
    d.maxDifference = std::max(d.maxDifference, worst);
    if (worst > 8) ++far;
  }
  const double mse = squares / double(a.size());
  // Equal frames would divide by zero, hence the infinity. A mean square error of 65.025 gives
  // 65025 / 65.025 = 1000, which is 30 dB.
  d.psnr = mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
  d.farShare = double(far) / double(a.size() / 3);
  return d;
}

std::ostream& operator<<(std::ostream& os, const FrameDifference& d) {
  return os << "PSNR " << d.psnr << " dB, largest channel difference " << d.maxDifference << ", "
            << 100.0 * d.farShare << " % of pixels more than 8 apart";
}

std::string writeComparison(const std::string& n_Name, const std::vector<uint8_t>& n_Software,
                            const std::vector<uint8_t>& n_Hardware, int n_Resolution) {
  const std::filesystem::path folder = std::filesystem::path(PRAMO_BINARY_DIR) / "Testing" / "gpu";
  std::filesystem::create_directories(folder);
  // Expects a square frame of 3 * n_Resolution * n_Resolution bytes.
  auto picture = [&](const std::vector<uint8_t>& n_Bytes) {
    QImage image(n_Resolution, n_Resolution, QImage::Format_RGB888);
    // Copied row by row because QImage aligns its rows to four bytes: a row of 50 pixels has 150
    // bytes but takes 152.
    for (int j = 0; j < n_Resolution; ++j)
      std::copy_n(n_Bytes.data() + 3 * static_cast<size_t>(j) * n_Resolution, 3 * n_Resolution,
                  image.scanLine(j));
    return image;
  };
  std::vector<uint8_t> difference(n_Software.size());
  // Eightfold, so that small errors become visible: 5 becomes 40, and from 32 upwards the value is
  // held at 255. Where the hardware frame is shorter, the rest stays black.
  for (size_t k = 0; k < difference.size() && k < n_Hardware.size(); ++k)
    difference[k] =
        static_cast<uint8_t>(std::min(255, 8 * std::abs(int(n_Software[k]) - int(n_Hardware[k]))));
  picture(n_Software).save(QString::fromStdString((folder / (n_Name + "-software.png")).string()));
  picture(n_Hardware).save(QString::fromStdString((folder / (n_Name + "-hardware.png")).string()));
  picture(difference).save(QString::fromStdString((folder / (n_Name + "-difference.png")).string()));
  return folder.string();
}

}  // namespace Pramo::Testing
