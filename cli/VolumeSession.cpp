/*
 * Loads volumes and masks for the command line on top of Scenes::Session, adding two things to it:
 * phase timing and cancellation. The three volume loads go through timedLoad, which wraps the
 * caller's progress window in a clock and splits the wall time where the gradient pass is
 * announced. An empty result or a pending Ctrl-C becomes Cancelled, so callers handle one
 * exception for a stopped load. The free functions prepare the input before that: they split mask
 * arguments and apply the configuration file.
 */
#include "cli/VolumeSession.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/ProgressBar.h"
#include "math/RegularFile.h"
#include "settings/XMLParser.h"

namespace Pramo::Cli {

namespace fs = std::filesystem;

std::string toLowerAscii(std::string n_Text) {
  // Works byte by byte and changes A to Z alone, whatever the locale, so the bytes of a UTF-8 file
  // name outside ASCII stay as they are.
  for (char& c : n_Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return n_Text;
}

namespace {

using Clock = std::chrono::steady_clock;

/// The loader's progress window, passed through, with a note of when the gradient pass begins:
/// the loader runs that pass inside readDataFile and announces it on its progress window, so
/// the two phases can be timed apart while the loader keeps its own flow (memory rule included).
class GradientPhaseClock final : public Interfaces::IProgressWin {
 public:
  explicit GradientPhaseClock(std::shared_ptr<Interfaces::IProgressWin> n_Window)
      : m_Window(std::move(n_Window)) {}

  // Empty when no gradient pass was announced; timedLoad then counts the whole time as loading.
  std::optional<Clock::time_point> gradientStart() const { return m_GradientStart; }

  void setProgressbarStepRange(int n_Step) override {
    if (m_Window) m_Window->setProgressbarStepRange(n_Step);
  }
  void setProgressbarStep() override {
    if (m_Window) m_Window->setProgressbarStep();
  }
  void setProgressbarToMaximum() override {
    if (m_Window) m_Window->setProgressbarToMaximum();
  }
  // Without a window the answer is true, so that a load with no progress display is not taken for
  // one whose window was closed.
  bool isWindowActive() const override { return m_Window ? m_Window->isWindowActive() : true; }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    // Only the first announcement sets the time; a repeated title must not move the border between
    // the phases.
    if (n_Title == GRADIENTTITLE && !m_GradientStart) m_GradientStart = Clock::now();
    if (m_Window) m_Window->resetGUIItems(n_Title, n_Description);
  }
  void Show() override {
    if (m_Window) m_Window->Show();
  }
  void Hide() override {
    if (m_Window) m_Window->Hide();
  }
  void Refresh() override {
    if (m_Window) m_Window->Refresh();
  }
  void Close() override {
    if (m_Window) m_Window->Close();
  }

 private:
  // Has to match the title the loader passes to resetGUIItems character for character. If the two
  // drift apart, nothing fails, but the gradient time reads 0 and is added to the load time.
  static constexpr const char* GRADIENTTITLE = "Gradient Calculation Process";
  std::shared_ptr<Interfaces::IProgressWin> m_Window;
  std::optional<Clock::time_point> m_GradientStart;
};

double millisecondsBetween(Clock::time_point n_From, Clock::time_point n_To) {
  return std::chrono::duration<double, std::milli>(n_To - n_From).count();
}

}  // namespace

// Example: with a file "a=b.mask" on disk, "a=b.mask=Liver" is tried at the first '=' ("a", not
// found), then at the second ("a=b.mask", found), which gives the name Liver. If a file "a" exists
// too, the first split wins and the name is "b.mask=Liver".
MaskArgument MaskArgument::parse(const std::string& n_Argument) {
  // FILE=NAME splits at the first '=' before which the argument names an existing file; when the
  // whole argument names one, it is the file. Where nothing exists, at the first '='.
  MaskArgument mask;
  size_t eq = std::string::npos;
  // The error_code form of exists() does not throw on a file system error; such a path counts as
  // not found and parsing goes on.
  std::error_code ec;
  if (!fs::exists(n_Argument, ec)) {
    for (size_t at = n_Argument.find('='); at != std::string::npos; at = n_Argument.find('=', at + 1)) {
      // A '=' at position 0 would leave an empty file name, so it is skipped here. The fallback
      // below may still choose it, and "=Liver" then ends in the error about the missing mask
      // file.
      if (at > 0 && fs::exists(n_Argument.substr(0, at), ec)) {
        eq = at;
        break;
      }
    }
    if (eq == std::string::npos) eq = n_Argument.find('=');
  }
  if (eq != std::string::npos) {
    mask.file = n_Argument.substr(0, eq);
    mask.name = n_Argument.substr(eq + 1);
    if (mask.name.empty())
      throw UsageError("The object name after '=' in --mask " + n_Argument + " is empty.");
  } else {
    mask.file = n_Argument;
    // stem() drops only the last extension: "scans/liver.v2.mask" is named "liver.v2".
    mask.name = fs::path(n_Argument).stem().string();
  }
  if (mask.file.empty()) throw UsageError("The mask file of --mask " + n_Argument + " is missing.");
  return mask;
}

std::optional<std::string> configurationFile(const std::optional<std::string>& n_ConfigFile) {
  // A given path is returned without a look at the disk; applyConfiguration reports it when it
  // does not exist.
  if (n_ConfigFile) return n_ConfigFile;
  std::error_code ec;
  if (fs::exists(Volume::DataLoader::configFileName, ec)) return Volume::DataLoader::configFileName;
  return std::nullopt;
}

std::string applyConfiguration(const std::optional<std::string>& n_ConfigFile) {
  const std::optional<std::string> path = configurationFile(n_ConfigFile);
  if (!path) return "built-in";
  std::error_code ec;
  // Only a path the user gave needs this check: the default was found to exist by
  // configurationFile a moment ago.
  if (n_ConfigFile && !fs::exists(*path, ec))
    throw Error("The configuration file " + *path + " does not exist.");
  try {
    Tools::XMLParser(*path).load_ConfigFile();
  } catch (...) {
    // The parser's own exception stays nested inside, so the cause can still be reported beside
    // the file name.
    std::throw_with_nested(Error("Error by reading the Config-File " + *path));
  }
  return *path;
}

uint64_t VolumeSession::expectedMaskSize(const Volume::DataStructures::Dimensions& n_Dimensions) {
  return Volume::DataLoader::expectedMaskFileSize(n_Dimensions);
}

template <typename Load>
void VolumeSession::timedLoad(std::shared_ptr<Interfaces::IProgressWin> n_Progress, const Load& n_Load) {
  // Cleared first, so that a load that throws leaves zeros rather than the times of the load
  // before.
  m_LoadMilliseconds = m_GradientMilliseconds = 0.0;
  const auto start = Clock::now();
  auto clock = std::make_shared<GradientPhaseClock>(std::move(n_Progress));
  const bool loaded = n_Load(clock);
  const auto end = Clock::now();
  // Without a gradient announcement the end stands in, which makes the second phase exactly 0.
  // Otherwise, with the announcement at 800 ms and the end at 1000 ms, loading takes 800 and the
  // gradients 200.
  const auto gradientStart = clock->gradientStart().value_or(end);
  m_LoadMilliseconds = millisecondsBetween(start, gradientStart);
  m_GradientMilliseconds = millisecondsBetween(gradientStart, end);
  // The interrupt flag is checked even after a successful load: Ctrl-C may arrive too late for the
  // loader to notice, and the command must still stop.
  if (!loaded || !dataset() || ProgressBar::interrupted()) throw Cancelled();
}

void VolumeSession::loadVolume(const std::string& n_FileName, uint8_t n_GradientEstimationMode,
                               std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  m_GradientEstimationMode = n_GradientEstimationMode;
  timedLoad(std::move(n_Progress), [&](const std::shared_ptr<Interfaces::IProgressWin>& n_Clock) {
    return m_Session.loadVolume(n_FileName, n_GradientEstimationMode, n_Clock);
  });
}

void VolumeSession::loadSource(const Scenes::Scene::Source& n_Source, uint8_t n_GradientEstimationMode,
                               std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                               const std::function<void(const std::string&)>& n_Report,
                               std::optional<Import::LabelObjects>& n_Labels) {
  m_GradientEstimationMode = n_GradientEstimationMode;
  timedLoad(std::move(n_Progress), [&](const std::shared_ptr<Interfaces::IProgressWin>& n_Clock) {
    return m_Session.loadSource(n_Source, n_GradientEstimationMode, n_Clock, n_Report, n_Labels);
  });
}

void VolumeSession::loadScene(const Scenes::Scene& n_Scene,
                              std::shared_ptr<Interfaces::IProgressWin> n_Progress,
                              const std::function<void(const std::string&)>& n_Report) {
  m_GradientEstimationMode = n_Scene.Settings.GradientEstimationMode;
  // A load broken off by Ctrl-C may surface as some other exception. With the interrupt flag set
  // it is turned into Cancelled; otherwise the original error goes on unchanged.
  try {
    timedLoad(std::move(n_Progress), [&](const std::shared_ptr<Interfaces::IProgressWin>& n_Clock) {
      return m_Session.loadScene(n_Scene, n_Clock, n_Report);
    });
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    if (ProgressBar::interrupted()) throw Cancelled();
    throw;
  }
}

uint16_t VolumeSession::addMask(const MaskArgument& n_Mask,
                                std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  try {
    const auto key = m_Session.addMask(n_Mask.file, n_Mask.name, std::move(n_Progress));
    // Tests whether there is a key, not its value, so a key of 0 would not be mistaken for a
    // cancelled load.
    if (!key || ProgressBar::interrupted()) throw Cancelled();
    return *key;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    if (ProgressBar::interrupted()) throw Cancelled();
    throw;
  }
}

uint16_t VolumeSession::addLabelObject(const Import::LabelObjects& n_Objects, size_t n_Index,
                                       std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  // Same translation as in addMask: a failure during an interrupt counts as a cancellation, and
  // real errors keep their type and text.
  try {
    const auto key = m_Session.addLabelObject(n_Objects, n_Index, "", std::move(n_Progress));
    if (!key || ProgressBar::interrupted()) throw Cancelled();
    return *key;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    if (ProgressBar::interrupted()) throw Cancelled();
    throw;
  }
}

}  // namespace Pramo::Cli
