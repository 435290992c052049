#pragma once

// Scenes rendered by both machines, the comparison of their frames, and the pictures a failed
// comparison leaves in the test's output folder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ImagePlane.h"
#include "render/IRenderMachine.h"
#include "scene/RenderSetup.h"
#include "volume/VolumeData.h"

namespace Pramo::Testing {

/// A small scene: the ellipsoid head with the pipelines of n_Codes (object k takes code
/// n_Codes[k % size]), a turned view and the tests' light.
struct HardwareScene {
  std::shared_ptr<Volume::DataStructures::VolumeData> data;
  std::shared_ptr<VolumeRenderer::RenderPrimitives::ImagePlane> plane;
  VolumeRenderer::SWVolumeRenderer::RenderSetup::MachineSettings settings;
  Tools::Color background{0, 0, 0};
};
HardwareScene hardwareScene(int n_Size, int16_t n_Resolution, const std::vector<int8_t>& n_Codes,
                            bool n_StoredGradients = true, double n_AngleY = 0.5, double n_AngleX = 0.3);

/// The machine's settings as the main window hands them over.
template <typename Machine>
void configure(Machine& n_Machine,
               const VolumeRenderer::SWVolumeRenderer::RenderSetup::MachineSettings& n_Settings) {
  n_Machine.DensityInterpolationMode(static_cast<int8_t>(n_Settings.DensityInterpolationMode));
  n_Machine.GradientEstimationMode(static_cast<int8_t>(n_Settings.GradientEstimationMode));
  n_Machine.VoxelIDInterpolationMode(static_cast<int8_t>(n_Settings.VoxelIDInterpolationMode));
  n_Machine.GradientInterpolationMode(static_cast<int8_t>(n_Settings.GradientInterpolationMode));
  n_Machine.SampingDistance(n_Settings.SamplingDistance);
  n_Machine.TwoLevelRendering(n_Settings.TwoLevelRendering);
  n_Machine.ImportanceDrivenRendering(n_Settings.ImportanceDrivenRendering);
  n_Machine.OpacityThreshold(n_Settings.OpacityThreshold);
  n_Machine.GradientThreshold(n_Settings.GradientThreshold);
  n_Machine.Clipping(n_Settings.Clipping);
}

/// The software caster's frame of the scene.
std::vector<uint8_t> softwareFrame(const HardwareScene& n_Scene);
/// The hardware renderer's frame of the scene (throws where no context can be made).
std::vector<uint8_t> hardwareFrame(const HardwareScene& n_Scene);

/// How far two frames lie apart: the peak signal-to-noise ratio over every channel (dB, infinite
/// for equal frames), the largest difference of a channel, and the share of pixels with a channel
/// more than 8 apart.
struct FrameDifference {
  double psnr = 0.0;
  int maxDifference = 0;
  double farShare = 0.0;
};
FrameDifference compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
std::ostream& operator<<(std::ostream& os, const FrameDifference& d);

/// Writes NAME-software.png, NAME-hardware.png and NAME-difference.png (the difference times 8)
/// into the tests' output folder and returns the folder.
std::string writeComparison(const std::string& n_Name, const std::vector<uint8_t>& n_Software,
                            const std::vector<uint8_t>& n_Hardware, int n_Resolution);

}  // namespace Pramo::Testing
