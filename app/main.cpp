#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "app/Neu.h"
#include "app/StartUp.h"
#include "app/ToolTipStyle.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Pramo"));
  QApplication::setApplicationName(QStringLiteral("pramo"));
  QApplication::setApplicationVersion(QStringLiteral(PRAMO_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("pramo"));
  QApplication::setStyle(new Pramo::ToolTipStyle);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Pramo, an interactive volume renderer."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("volume"),
      QStringLiteral(
          "A volume to open: a .dat file, a NIfTI, NRRD or MetaImage file, or a DICOM series folder."),
      QStringLiteral("[VOLUME]"));
  parser.process(application);

  const auto candidates = Pramo::StartUp::configCandidates(
      QDir::currentPath().toStdString(),
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString(),
      QCoreApplication::applicationDirPath().toStdString());
  if (!Pramo::StartUp::readConfiguration(candidates)) return 1;

  Pramo::Neu window;
  window.show();
  const QStringList volumes = parser.positionalArguments();
  if (!volumes.isEmpty()) {
    const QString volume = volumes.first();
    QTimer::singleShot(0, &window, [&window, volume] { window.openVolumeFile(volume); });
  }
  application.exec();
  // A worker still blocked in a reader may wake up at any time: nothing it refers to is torn
  // down under it.
  if (window.jobs().abandoned() > 0) Pramo::StartUp::exitLeavingWorkers(0);
  return 0;
}
