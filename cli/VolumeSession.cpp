/*
 * Loads a volume and then its masks through one loader, and finds and applies the configuration
 * file. A session needs loadVolume first, because addMask checks each mask against the loaded
 * dataset, and masks are added one at a time in the order of the calls. Paths, extensions and
 * sizes are checked before the loader is started. A failure inside the loader leaves as an error
 * with its cause nested, while an interrupt leaves as Cancelled.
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

// Changes only A to Z, whatever the locale, so the bytes of other characters in a file name stay
// as they are. 'D' (68) becomes 68 - 65 + 97 = 100, which is 'd'.
std::string toLowerAscii(std::string n_Text) {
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

  // Empty as long as no gradient pass was announced; loadVolume then counts the whole time as
  // loading.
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
  // Without a window there is none that could have been closed, so it counts as active.
  bool isWindowActive() const override { return m_Window ? m_Window->isWindowActive() : true; }
  void resetGUIItems(const std::string& n_Title, const std::string& n_Description) override {
    // Only the first announcement sets the time; a later one with the same title must not move the
    // start of the phase.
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
  // Must match the title the loader announces, character for character. With a different text the
  // load would still work, but the gradient time would be reported as 0 and counted as load time.
  static constexpr const char* GRADIENTTITLE = "Gradient Calculation Process";
  std::shared_ptr<Interfaces::IProgressWin> m_Window;
  std::optional<Clock::time_point> m_GradientStart;
};

double millisecondsBetween(Clock::time_point n_From, Clock::time_point n_To) {
  return std::chrono::duration<double, std::milli>(n_To - n_From).count();
}

/// Refuses a path that names no file, or a directory, FIFO or device, with the main window's message
/// for a missing file or one that says what the path is.
void requireRegularFile(const std::string& n_FileName) {
  // The error_code overload reports a failure instead of throwing, and status follows links, so a
  // link to a regular file is accepted. A path whose status cannot be read gets the same message
  // as a missing one.
  std::error_code ec;
  const fs::file_status status = fs::status(n_FileName, ec);
  if (ec || status.type() == fs::file_type::not_found)
    throw Error(n_FileName + ": The choosen file does not exist.");
  if (status.type() != fs::file_type::regular)
    throw Error(n_FileName + ": It is " + Tools::fileTypeText(status.type()) + ", not a regular file.");
}

bool endsWith(const std::string& n_Text, const std::string& n_End) {
  // The length test must come first: for a text shorter than the ending the unsigned subtraction
  // would wrap around.
  return n_Text.size() >= n_End.size() &&
         n_Text.compare(n_Text.size() - n_End.size(), n_End.size(), n_End) == 0;
}
}  // namespace

MaskArgument MaskArgument::parse(const std::string& n_Argument) {
  // FILE=NAME splits at the first '=' before which the argument names an existing file; when the
  // whole argument names one, it is the file. Where nothing exists, at the first '='.
  MaskArgument mask;
  size_t eq = std::string::npos;
  std::error_code ec;
  if (!fs::exists(n_Argument, ec)) {
    // Tries each '=' from the left. For "a=b.mask=Liver", where only "a=b.mask" exists, the '=' at
    // 1 fails and the one at 8 splits it into that file and the name "Liver".
    for (size_t at = n_Argument.find('='); at != std::string::npos; at = n_Argument.find('=', at + 1)) {
      if (at > 0 && fs::exists(n_Argument.substr(0, at), ec)) {
        eq = at;
        break;
      }
    }
    // No prefix exists, so the missing file is reported later, by addMask, under the part before
    // the first '='.
    if (eq == std::string::npos) eq = n_Argument.find('=');
  }
  if (eq != std::string::npos) {
    mask.file = n_Argument.substr(0, eq);
    mask.name = n_Argument.substr(eq + 1);
    if (mask.name.empty())
      throw UsageError("The object name after '=' in --mask " + n_Argument + " is empty.");
  } else {
    mask.file = n_Argument;
    // Without a name the object is called after the file, less directory and last extension:
    // "data/liver.mask" gives "liver".
    mask.name = fs::path(n_Argument).stem().string();
  }
  // Reached by an argument such as "=Liver", whose '=' at position 0 leaves no file, and by an
  // empty argument.
  if (mask.file.empty()) throw UsageError("The mask file of --mask " + n_Argument + " is missing.");
  return mask;
}

// A path that was given is returned even if it does not exist; the default name is returned only
// when that file is there. The overwrite check of render uses this too, so it sees the same file
// that applyConfiguration reads.
std::optional<std::string> configurationFile(const std::optional<std::string>& n_ConfigFile) {
  if (n_ConfigFile) return n_ConfigFile;
  std::error_code ec;
  if (fs::exists(Volume::DataLoader::configFileName, ec)) return Volume::DataLoader::configFileName;
  return std::nullopt;
}

std::string applyConfiguration(const std::optional<std::string>& n_ConfigFile) {
  const std::optional<std::string> path = configurationFile(n_ConfigFile);
  if (!path) return "built-in";
  std::error_code ec;
  // Only a file that was asked for must exist. Without the default file the built-in values simply
  // stay in force.
  if (n_ConfigFile && !fs::exists(*path, ec))
    throw Error("The configuration file " + *path + " does not exist.");
  try {
    Tools::XMLParser(*path).load_ConfigFile();
  } catch (...) {
    std::throw_with_nested(Error("Error by reading the Config-File " + *path));
  }
  return *path;
}

uint64_t VolumeSession::expectedMaskSize(const Volume::DataStructures::Dimensions& n_Dimensions) {
  // The first factor is widened so that the whole product is computed in 64 bits.
  const uint64_t voxels = uint64_t{n_Dimensions[0]} * n_Dimensions[1] * n_Dimensions[2];
  // A mask has one bit per voxel, rounded up to whole bytes: 3 x 3 x 3 = 27 voxels give (27 + 7) /
  // 8 = 4 bytes.
  return (voxels + 7) / 8;
}

void VolumeSession::loadVolume(const std::string& n_FileName, uint8_t n_GradientEstimationMode,
                               std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  requireRegularFile(n_FileName);
  if (!endsWith(toLowerAscii(n_FileName), ".dat")) {
    throw Error(n_FileName + ": The choosen file is apparently not a .dat file.");
  }
  m_GradientEstimationMode = n_GradientEstimationMode;
  // Reset first, so that a failed load does not leave the times of an earlier volume.
  m_LoadMilliseconds = m_GradientMilliseconds = 0.0;
  const auto start = Clock::now();
  if (n_Progress) {
    n_Progress->resetGUIItems("Loading Process Control",
                              "The data is being loaded into the datastructure now.");
    n_Progress->Show();
  }
  // n_Progress is moved from here on; the loader reaches the window only through the clock.
  auto clock = std::make_shared<GradientPhaseClock>(std::move(n_Progress));
  m_Loader.FileName(n_FileName);
  m_Loader.GradientEstimationMode(n_GradientEstimationMode);
  m_Loader.setProgressbarHandler(clock);
  try {
    m_Loader.readDataFile();
  } catch (...) {
    // Clears the dataset before the error leaves, so that the session does not go on with a partly
    // read volume.
    m_Loader.clearDataSet();
    std::throw_with_nested(Error("Error by reading the .DAT-File " + n_FileName));
  }
  const auto end = Clock::now();
  // If the gradient pass starts 300 ms after the start and all ends at 1000 ms, the load took 300
  // and the gradients 700. Without a pass the start falls on the end and the gradients take 0.
  const auto gradientStart = clock->gradientStart().value_or(end);
  m_LoadMilliseconds = millisecondsBetween(start, gradientStart);
  m_GradientMilliseconds = millisecondsBetween(gradientStart, end);
  // The loader can also return normally without a dataset; that counts as cancelled, as does an
  // interrupt noticed only after the read.
  if (!m_Loader.getDataset() || ProgressBar::interrupted()) throw Cancelled();
}

uint16_t VolumeSession::addMask(const MaskArgument& n_Mask,
                                std::shared_ptr<Interfaces::IProgressWin> n_Progress) {
  const auto& data = m_Loader.getDataset();
  if (!data) throw Error("No volume is loaded.");
  if (!endsWith(toLowerAscii(n_Mask.file), ".mask")) {
    throw Error(n_Mask.file + ": The choosen file is apparently not a .mask file.");
  }
  requireRegularFile(n_Mask.file);
  std::error_code ec;
  const auto size = fs::file_size(n_Mask.file, ec);
  if (ec) throw Error(n_Mask.file + ": The choosen file does not exist.");
  // The size must match exactly, since it is the only check here that the mask belongs to a volume
  // of these dimensions.
  if (size != expectedMaskSize(data->VolumeDimension())) {
    throw Error(
        n_Mask.file +
        ": The choosen file' size is appearenty not equal to the base volume dataset. Please check whether a "
        "correct mask file is chosen.");
  }
  // The names of all objects are compared, the general one included, and case matters: "Liver" and
  // "liver" are two names.
  for (const uint16_t key : data->getObjectIDs()) {
    if (data->getObjectMember(key)->ObjectDescription() == n_Mask.name) {
      throw Error(n_Mask.file +
                  ": The given object name is already used. Please choose a different name for this "
                  "object.");
    }
  }
  // Object IDs have 4 bits: the general object and at most 15 masks.
  if (data->ObjectCount() >= 16) {
    throw Error(n_Mask.file + ": The volume already holds 15 mask objects; no further object can be added.");
  }
  if (n_Progress) {
    n_Progress->resetGUIItems("Loading Process Control",
                              "The mask data is being loaded into the datastructure now");
    n_Progress->Show();
  }
  m_Loader.FileName(n_Mask.file);
  m_Loader.setProgressbarHandler(std::move(n_Progress));
  try {
    const uint16_t key = m_Loader.readMaskFile(n_Mask.name);
    // An interrupt during the read refuses the mask even when the loader finished, so the caller
    // gets no key.
    throwIfCancelled();
    return key;
  } catch (const Cancelled&) {
    // Passed on as it is; the handler below would otherwise treat it like a read error.
    throw;
  } catch (...) {
    // An interrupt can surface as some other exception from the loader; it is still reported as a
    // cancellation, not as a bad file.
    if (ProgressBar::interrupted()) throw Cancelled();
    std::throw_with_nested(Error("Error by reading the .MASK File " + n_Mask.file));
  }
}

}  // namespace Pramo::Cli
