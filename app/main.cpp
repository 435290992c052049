/*
 * Starts the program: it answers the text-only options, or else sets up the application, reads the
 * configuration, shows the main window and runs the event loop. The configuration comes before the
 * window, and failing to read it ends the program with status 1.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <cstring>

#include "app/Neu.h"
#include "app/StartUp.h"
#include "app/ToolTipStyle.h"

namespace {

// The organisation and application names enter the AppConfigLocation path, so this must run before
// main gathers the configuration candidates.
void nameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("Pramo"));
  QCoreApplication::setApplicationName(QStringLiteral("pramo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PRAMO_VERSION));
}

void describeArguments(QCommandLineParser& n_Parser) {
  n_Parser.setApplicationDescription(QStringLiteral("Pramo, an interactive volume renderer."));
  n_Parser.addHelpOption();
  n_Parser.addVersionOption();
  n_Parser.addPositionalArgument(
      QStringLiteral("file"),
      QStringLiteral("A scene (.pramo) or a volume to open: a .dat file, a NIfTI, NRRD or MetaImage file, or "
                     "a DICOM series folder."),
      QStringLiteral("[SCENE.pramo | VOLUME]"));
}

// --help and --version print and exit; they must work without a display (manual pages are made
// from them at build time).
bool asksOnlyForText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"-h", "--help", "--help-all", "-v", "--version", "-?"})
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (asksOnlyForText(argc, argv)) {
    QCoreApplication text(argc, argv);
    nameApplication();
    QCommandLineParser parser;
    describeArguments(parser);
    // For help and version, process prints and exits the program itself. Should it return, as with
    // "-- --help", the closing brace destroys this application object before the QApplication is
    // made, since only one may exist at a time.
    parser.process(text);
  }
  QApplication application(argc, argv);
  nameApplication();
  QApplication::setDesktopFileName(QStringLiteral("pramo"));
  // The application takes ownership of the style.
  QApplication::setStyle(new Pramo::ToolTipStyle);

  QCommandLineParser parser;
  describeArguments(parser);
  parser.process(application);

  const auto candidates = Pramo::StartUp::configCandidates(
      QDir::currentPath().toStdString(),
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString(),
      QCoreApplication::applicationDirPath().toStdString());
  if (!Pramo::StartUp::readConfiguration(candidates)) return 1;

  // Declared after the application, the window is destroyed before it on a normal return.
  Pramo::Neu window;
  window.show();
  const QStringList files = parser.positionalArguments();
  if (!files.isEmpty()) {
    const QString file = files.first();
    // The zero timer fires once the event loop runs, so the window is shown before a file is
    // opened. The path is captured by value because the local is gone by then; further positional
    // arguments are ignored.
    QTimer::singleShot(0, &window, [&window, file] { window.openFile(file); });
  }
  application.exec();
  // A worker still blocked in a reader may wake up at any time: nothing it refers to is torn
  // down under it.
  if (window.jobs().abandoned() > 0) Pramo::StartUp::exitLeavingWorkers(0);
  return 0;
}
