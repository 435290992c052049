/*
 * Puts the tool windows' tests into a realistic starting state and gives them ways to act on it
 * and read results. A volume passes through one DataLoader, first the data, then the masks, and
 * last the pipelines for the objects that exist by then. Mouse drags are built from single events,
 * while the command line runs as a separate process whose failures are folded into one exit value.
 */
#include "ToolWindowSupport.h"

#include <QImageReader>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "math/Error.h"

namespace Pramo::Testing {

void drag(QWidget& n_Widget, Qt::MouseButton n_Button, const QPoint& n_From, const QPoint& n_To, int n_Step) {
  QTest::mousePress(&n_Widget, n_Button, Qt::NoModifier, n_From);
  const QPoint delta = n_To - n_From;
  // Rounds up, so no move exceeds n_Step: 31 pixels in steps of 2 give 16 moves. At least one move
  // is sent, which also avoids dividing by zero below.
  const int steps = std::max(1, (std::max(std::abs(delta.x()), std::abs(delta.y())) + n_Step - 1) / n_Step);
  for (int i = 1; i <= steps; ++i) {
    // Computed from the start point each time, so rounding does not add up and the last move lands
    // exactly on n_To.
    const QPoint p(n_From.x() + delta.x() * i / steps, n_From.y() + delta.y() * i / steps);
    mouseMove(n_Widget, p, n_Button);
  }
  QTest::mouseRelease(&n_Widget, n_Button, Qt::NoModifier, n_To);
}

std::shared_ptr<Volume::DataLoader> loadReadyVolume(const std::string& n_VolumeFile,
                                                    const std::vector<std::string>& n_MaskFiles) {
  using VolumeRenderer::SWVolumeRenderer::RenderSetup;
  auto loader = std::make_shared<Volume::DataLoader>();
  loader->FileName(n_VolumeFile);
  loader->GradientEstimationMode(1);
  loader->readDataFile();
  if (!loader->getDataset()) throw Error("The volume " + n_VolumeFile + " was not loaded");
  for (const std::string& mask : n_MaskFiles) {
    loader->FileName(mask);
    loader->readMaskFile(std::filesystem::path(mask).stem().string());
  }
  auto& data = *loader->getDataset();
  if (data.ObjectCount() > 1) data.createGeneralPramoObjects();
  // Comes after the general objects are created, so they get a pipeline too.
  for (uint16_t key : data.getObjectIDs())
    data.getObjectMember(key)->RenderModel(
        RenderSetup::createDefaultPipeline(RenderSetup::PipelineParameters::fromDefaults()));
  return loader;
}

std::string cliProgram() { return PRAMO_BINARY_DIR "/pramo-cli"; }

int runCli(const std::vector<std::string>& n_Arguments, const std::string& n_WorkDir, std::string* n_Err) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(n_WorkDir));
  QStringList arguments;
  for (const auto& a : n_Arguments) arguments << QString::fromStdString(a);
  process.start(QString::fromStdString(cliProgram()), arguments);
  // Ten minutes at most; a program that fails to start also ends here with -1.
  if (!process.waitForFinished(600000)) return -1;
  if (n_Err != nullptr) *n_Err += process.readAllStandardError().toStdString();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QImage decoded(const std::filesystem::path& n_File) {
  return QImageReader(QString::fromStdString(n_File.string())).read().convertToFormat(QImage::Format_RGB888);
}

}  // namespace Pramo::Testing
