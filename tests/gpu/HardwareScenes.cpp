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
  return *machine.getFrameBuffer();
}

std::vector<uint8_t> hardwareFrame(const HardwareScene& n_Scene) {
  RenderMachineGL machine(n_Scene.data, n_Scene.plane, n_Scene.background, nullptr);
  configure(machine, n_Scene.settings);
  machine.start_Raycasting();
  return *machine.getFrameBuffer();
}

std::string writeComparison(const std::string& n_Name, const std::vector<uint8_t>& n_Software,
                            const std::vector<uint8_t>& n_Hardware, int n_Resolution) {
  const std::filesystem::path folder = std::filesystem::path(PRAMO_BINARY_DIR) / "Testing" / "gpu";
  std::filesystem::create_directories(folder);
  auto picture = [&](const std::vector<uint8_t>& n_Bytes) {
    QImage image(n_Resolution, n_Resolution, QImage::Format_RGB888);
    for (int j = 0; j < n_Resolution; ++j)
      std::copy_n(n_Bytes.data() + 3 * static_cast<size_t>(j) * n_Resolution, 3 * n_Resolution,
                  image.scanLine(j));
    return image;
  };
  std::vector<uint8_t> difference(n_Software.size());
  for (size_t k = 0; k < difference.size() && k < n_Hardware.size(); ++k)
    difference[k] =
        static_cast<uint8_t>(std::min(255, 8 * std::abs(int(n_Software[k]) - int(n_Hardware[k]))));
  picture(n_Software).save(QString::fromStdString((folder / (n_Name + "-software.png")).string()));
  picture(n_Hardware).save(QString::fromStdString((folder / (n_Name + "-hardware.png")).string()));
  picture(difference).save(QString::fromStdString((folder / (n_Name + "-difference.png")).string()));
  return folder.string();
}

}  // namespace Pramo::Testing
