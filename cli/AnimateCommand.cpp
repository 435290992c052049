// pramo-cli animate: the animation editor's rotation sequence, frame by frame into TIFF files.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Distribution.h"
#include "cli/ProgressBar.h"
#include "cli/SceneCommand.h"
#include "display/AnimationFrameWriter.h"
#include "display/DrawModelGLSW.h"
#include "display/PictureWriter.h"
#include "scene/AnimationStepper.h"
#include "scene/MachineFactory.h"
#include "volume/DataLoader.h"

namespace Pramo::Cli {

namespace {

namespace fs = std::filesystem;
using Tools::OpenGLTools::DrawModelGLSW;
using Tools::OpenGLTools::PictureWriter;
using VolumeRenderer::SWVolumeRenderer::AnimationStepper;

constexpr const char* FRAMECOUNTTITLE = "Framecount to be rendered: ";
constexpr const char* LENGHTINSECONDSTITLE = "Length of Animation (sec): ";
constexpr const char* PROGRESSTITLE = "Rendering Pramo Animation";

constexpr const char* ANIMATEHELP =
    "Usage: pramo-cli animate VOLUME.dat --output-dir DIR [scene options] [animation options]\n"
    "       pramo-cli animate --scene SCENE.pramo --output-dir DIR [scene options] [animation options]\n"
    "\n"
    "Renders the animation editor's rotation sequence: every frame turns the camera (and the\n"
    "light, unless it is fixed) by one step about a main axis and is written as DIR/1.tiff,\n"
    "DIR/2.tiff, ... Frame 1 already shows the first step.\n"
    "\n"
    "Scene options: those of pramo-cli render (see pramo-cli render --help), parsed the same way,\n"
    "except -o, --raw, --save-scene and --save-view; --canvas N, the side of the frames, defaults to\n"
    "the configured canvas size (or the scene's). With --scene the frames start from the scene's\n"
    "camera, light and objects, and the scene options given override its fields.\n"
    "\n"
    "Animation options (the editor's start values as defaults):\n"
    "  --output-dir DIR     the folder of the frames (required; it must exist and be writable)\n"
    "  --axis x|y|z         the rotation axis (default x)\n"
    "  --angle DEG          rotation per second, 1 to 360 with at most 2 decimals (default 1)\n"
    "  --scope DEG          the whole rotation, 1 to 9999 (default 360)\n"
    "  --fps N              frames per second, 0 to 35 (default 24; 0 frames are refused)\n"
    "  --negative           turn the other way round\n"
    "  --object-system      turn about the object's axis instead of the world's\n"
    "  --light-fixed        keep the light where it is\n"
    "  --frames A-B         write only frames A to B (their own numbers; the steps before A still turn)\n"
    "  --pre-steps K        turn K steps before frame 1, as a second Start in the editor continues\n"
    "                       (0 to 100000000; Ctrl-C stops them)\n"
    "  --overwrite          replace frame files that exist already (otherwise they are refused)\n"
    "  --dry-run            print the frame count and the length, and write nothing\n"
    "\n"
    "Length = scope / angle, rounded to whole seconds (halves to even); frames = length x fps.\n"
    "Ctrl-C stops within the running frame, which is not written; the frames written stay.\n";

/// "360", "1.5", "1.25": degrees in hundredths, exactly.
int32_t parseHundredths(const std::string& n_Text, const std::string& n_Option) {
  // Without a point, find gives npos and substr then takes the whole text, so "360" needs no case
  // of its own.
  const size_t point = n_Text.find('.');
  const std::string whole = n_Text.substr(0, point);
  const std::string decimals = point == std::string::npos ? std::string() : n_Text.substr(point + 1);
  const auto digitsOnly = [](const std::string& n_Part) {
    return n_Part.find_first_not_of("0123456789") == std::string::npos;
  };
  // Digits alone are accepted, which refuses signs, blanks and exponents as well as ".5" and "1.".
  // At most six digits before the point keep the later product within int: 999999 * 100 is
  // 99999900.
  if (whole.empty() || whole.size() > 6 || !digitsOnly(whole) || !digitsOnly(decimals) ||
      (point != std::string::npos && decimals.empty())) {
    throw UsageError("The angle \"" + n_Text + "\" of " + n_Option + " is not a number of degrees.");
  }
  // Has to come before the conversion below: the digits after the point have no length limit until
  // here, and std::stoi throws its own exception on a number too large for int.
  if (decimals.size() > 2) {
    throw UsageError("The angle " + n_Text + " of " + n_Option +
                     " has more than 2 decimals; the animation takes hundredths of a degree.");
  }
  // A single decimal counts tenths and is multiplied by ten. "1.5" gives 100 + 5 * 10 = 150,
  // "1.25" gives 125, and "1.05" gives 105, because stoi reads "05" as 5. Integer arithmetic keeps
  // the angle free of binary rounding.
  const int32_t hundredths =
      std::stoi(whole) * 100 + (decimals.empty() ? 0 : std::stoi(decimals) * (decimals.size() == 1 ? 10 : 1));
  // The limits are in hundredths like the value, so they are compared after the scaling.
  if (hundredths < AnimationStepper::MIN_ANGLE || hundredths > AnimationStepper::MAX_ANGLE)
    throw UsageError("The angle " + n_Text + " of " + n_Option + " lies outside 1 to 360.");
  return hundredths;
}

int32_t parsePreSteps(const std::string& n_Text) {
  // Parsed with the whole 64-bit range, so that a number above MAX_PRESTEPS reaches the message
  // below, which gives the reason for the limit, and the cast to 32 bits happens after that check.
  const int64_t steps = parseInteger(n_Text, "--pre-steps", 0, std::numeric_limits<int64_t>::max());
  if (steps > AnimationStepper::MAX_PRESTEPS) {
    throw UsageError(
        "--pre-steps " + n_Text + " is more than " + std::to_string(AnimationStepper::MAX_PRESTEPS) +
        ", the most turns before the first frame: each is turned on its own, as the frames of an "
        "earlier run turned, so that the frames have the same bytes.");
  }
  return static_cast<int32_t>(steps);
}

// Splits at the first dash, so "3-7" gives First 3 and Last 7, and "5-5" is one frame. Whether the
// range fits the animation is checked in beforeWork, since the frame count depends on angle, scope
// and fps, which may follow on the command line.
AnimationStepper::FrameRange parseFrames(const std::string& n_Text) {
  const size_t dash = n_Text.find('-');
  if (dash == std::string::npos) throw UsageError("The frames \"" + n_Text + "\" are not A-B.");
  AnimationStepper::FrameRange range;
  range.First = static_cast<int32_t>(
      parseInteger(n_Text.substr(0, dash), "--frames", 1, std::numeric_limits<int32_t>::max()));
  range.Last = static_cast<int32_t>(
      parseInteger(n_Text.substr(dash + 1), "--frames", 1, std::numeric_limits<int32_t>::max()));
  if (range.Last < range.First) throw UsageError("The frames " + n_Text + " end before they begin.");
  return range;
}

/// The frames of the range that are not among those written, as "4, 7-9, 12".
std::string missingFrames(AnimationStepper::FrameRange n_Range, const std::vector<int64_t>& n_Written) {
  std::string text;
  // Moves forward and never back, so n_Written has to be in ascending order. Numbers before the
  // range and duplicates are passed over.
  size_t next = 0;
  // The 64-bit counter lets frame go one past Last even when Last is the largest int32_t; a 32-bit
  // one would overflow and the loop would not end.
  for (int64_t frame = n_Range.First; frame <= n_Range.Last;) {
    while (next < n_Written.size() && n_Written[next] < frame) ++next;
    if (next < n_Written.size() && n_Written[next] == frame) {
      ++frame;
      continue;
    }
    // The gap runs up to the frame before the next written one, or to the end of the range. For 1
    // to 12 with 1, 2, 3, 5, 6, 10 and 11 written, the gaps are 4 to 4, 7 to 9 and 12 to 12,
    // giving "4, 7-9, 12". With nothing written the whole range is one gap.
    const int64_t end =
        next < n_Written.size() ? std::min<int64_t>(n_Written[next] - 1, n_Range.Last) : n_Range.Last;
    text +=
        (text.empty() ? "" : ", ") + std::to_string(frame) + (end > frame ? "-" + std::to_string(end) : "");
    frame = end + 1;
  }
  return text;
}

/// The command line's face of the animation: frames into the folder, a bar per frame on a
/// terminal, Ctrl-C as cancel.
class AnimateDriver final : public AnimationStepper::Driver {
 public:
  /// n_Job: the processes that share the frames (null: this one renders them all).
  AnimateDriver(fs::path n_Directory, std::shared_ptr<ProgressBar> n_Progress, Distribution* n_Job,
                AnimationStepper::FrameRange n_Range)
      : m_Frames(std::move(n_Directory)),
        m_Rows(std::make_shared<FrameRows>(std::move(n_Progress))),
        m_Job(n_Job),
        m_Range(n_Range) {}

  // Ctrl-C in this process and a stop of the whole job both cancel; without a job the first alone
  // counts.
  bool cancelRequested() const override { return ProgressBar::interrupted() || (m_Job && m_Job->stopped()); }
  void frameStarted(int32_t n_Frame, int32_t n_FrameCount) override {
    // A job's process 0 shows the frames of every process instead.
    if (m_Job) return;
    m_Rows->startFrame("Frame number " + std::to_string(n_Frame) + " of " + std::to_string(n_FrameCount) +
                       " is being rendered.");
  }
  /// In a job the processes take the frames one at a time, in order: one that has written its
  /// frame asks for the next that nobody took.
  bool takesFrame(int32_t n_Frame) override {
    if (!m_Job) return true;
    // m_Assigned keeps the claimed frame until the question reaches it, so frames have to be asked
    // for in ascending order. With 5 claimed, 3 and 4 are declined, 5 is taken, and the question
    // for 6 claims the next one. When no item is left, the largest int64_t is stored, which
    // declines every later frame without asking the job again.
    if (m_Assigned < n_Frame)
      m_Assigned = m_Job->nextItem(m_Range.First, m_Range.Last).value_or(std::numeric_limits<int64_t>::max());
    return m_Assigned == n_Frame;
  }
  void writeFrame(int32_t n_Frame, const AnimationStepper::FramePicture& n_Picture) override {
    // Process 0 knows of every frame written: a job that stops takes none after its stop.
    m_Frames.write(n_Frame, n_Picture, [this, n_Frame] {
      // A refused report means that the job has stopped. The exception leaves the stepper's run
      // and is caught in AnimateCommand::run, where it counts as a cancel and not as a failure.
      if (m_Job && !m_Job->finishItem(n_Frame)) throw JobStopped();
    });
  }
  // Counts twice: m_Written for this process's own total, and the job's counter, from which
  // process 0 moves its bar through the counter sink.
  void frameWritten(int32_t, int32_t) override {
    ++m_Written;
    if (m_Job) m_Job->add(FRAMESWRITTEN, 1);
  }
  // In a job no row progress is handed out: the bar there counts whole frames, and rows of a
  // single frame would mix with them.
  std::shared_ptr<Interfaces::IProgressWin> rowProgress() override { return m_Job ? nullptr : m_Rows; }

  /// The job's counter of written frames.
  static constexpr int FRAMESWRITTEN = 0;

  // The frames of this process alone; run adds up those of the other processes.
  int32_t written() const { return m_Written; }

 private:
  /// The machine's rows of one frame on the bar, under the frame's text.
  class FrameRows final : public Interfaces::IProgressWin {
   public:
    explicit FrameRows(std::shared_ptr<ProgressBar> n_Bar) : m_Bar(std::move(n_Bar)) {}
    void startFrame(const std::string& n_Text) {
      // resetGUIItems passes m_Text itself, so this may be an assignment of the string to itself,
      // which std::string allows.
      m_Text = n_Text;
      m_Bar->resetGUIItems(PROGRESSTITLE, m_Text);
      m_Bar->Show();
    }
    void setProgressbarStepRange(int n_Step) override { m_Bar->setProgressbarStepRange(n_Step); }
    void setProgressbarStep() override { m_Bar->setProgressbarStep(); }
    void setProgressbarToMaximum() override { m_Bar->setProgressbarToMaximum(); }
    bool isWindowActive() const override { return m_Bar->isWindowActive(); }
    // The importance mode's second pass starts the bar anew, still under the frame's text.
    void resetGUIItems(const std::string&, const std::string&) override { startFrame(m_Text); }
    void Show() override { m_Bar->Show(); }
    void Hide() override { m_Bar->Hide(); }
    void Refresh() override { m_Bar->Refresh(); }
    void Close() override { m_Bar->Close(); }

   private:
    std::shared_ptr<ProgressBar> m_Bar;
    std::string m_Text;
  };

  Tools::OpenGLTools::AnimationFrameWriter m_Frames;
  std::shared_ptr<FrameRows> m_Rows;
  // Not owned, and null when this process renders alone; the methods above choose their behaviour
  // by that.
  Distribution* m_Job;
  AnimationStepper::FrameRange m_Range;
  // Starts below the first frame number, which is at least 1, so the first question in a job
  // claims a frame.
  int64_t m_Assigned = 0;
  int32_t m_Written = 0;
};

// The three steps depend on each other: option fills the settings, beforeWork checks them and
// stores the frame count and the files to be replaced, and run relies on that count when no
// --frames was given. Calling run without beforeWork would leave a range from 1 to 0.
class AnimateCommand final : public SceneCommand {
 public:
  const char* help() const override { return ANIMATEHELP; }

  // Returns true when the option belongs to the animation, having also consumed its value if it
  // takes one; false leaves the option to the caller.
  bool option(const std::string& n_Option, Arguments& n_Arguments) override {
    const std::string& a = n_Option;
    // Refused by name, so that the user is pointed to --output-dir instead of having the option
    // passed on as one of the scene's.
    if (a == "-o" || a == "--output" || a == "--raw")
      throw UsageError("animate writes its frames into --output-dir DIR; " + a +
                       " is not one of its options.");
    if (a == "--output-dir")
      m_Directory = n_Arguments.value(a);
    else if (a == "--axis") {
      const std::string v = n_Arguments.value(a);
      if (v == "x")
        m_Settings.RotationAxis = AnimationStepper::Axis::X;
      else if (v == "y")
        m_Settings.RotationAxis = AnimationStepper::Axis::Y;
      else if (v == "z")
        m_Settings.RotationAxis = AnimationStepper::Axis::Z;
      else
        throw UsageError("The axis must be x, y or z, not \"" + v + "\".");
    } else if (a == "--angle")
      m_Settings.AngleHundredths = parseHundredths(n_Arguments.value(a), a);
    else if (a == "--scope")
      m_Settings.AnimationScope = static_cast<int32_t>(
          parseInteger(n_Arguments.value(a), a, AnimationStepper::MIN_SCOPE, AnimationStepper::MAX_SCOPE));
    else if (a == "--fps")
      m_Settings.FramesPerSecond = static_cast<int32_t>(
          parseInteger(n_Arguments.value(a), a, AnimationStepper::MIN_FPS, AnimationStepper::MAX_FPS));
    else if (a == "--negative")
      m_Settings.NegativeRotation = true;
    else if (a == "--object-system")
      m_Settings.ObjectSystem = true;
    else if (a == "--light-fixed")
      m_Settings.LightPosFixed = true;
    else if (a == "--frames")
      m_Frames = parseFrames(n_Arguments.value(a));
    else if (a == "--pre-steps")
      m_PreSteps = parsePreSteps(n_Arguments.value(a));
    else if (a == "--overwrite")
      m_Overwrite = true;
    else if (a == "--dry-run")
      m_DryRun = true;
    else
      return false;
    return true;
  }

  // Returns an exit code when the command is finished already, as after a dry run, and nullopt
  // when the rendering is to follow. Wrong input is thrown.
  std::optional<int> beforeWork() override {
    if (m_Directory.empty()) throw UsageError("The folder --output-dir DIR is missing.");
    // With the defaults a scope of 360 degrees at 1 degree per second lasts 360 seconds, which at
    // 24 frames per second makes 8640 frames.
    const auto length = AnimationStepper::calculateLength(m_Settings);
    m_FrameCount = length.FrameCount;
    // An animation without frames is left out here: a dry run still prints its zero, and a real
    // run gets the message about the empty animation, which names the cause.
    if (m_Frames && m_FrameCount > 0 && m_Frames->Last > m_FrameCount) {
      throw UsageError("The frames " + std::to_string(m_Frames->First) + "-" +
                       std::to_string(m_Frames->Last) + " go beyond the " + std::to_string(m_FrameCount) +
                       " frames of the animation.");
    }
    // Comes before the folder is looked at, so a dry run works with a folder that does not exist
    // yet, though --output-dir has to be given.
    if (m_DryRun) {
      std::printf("%s%d\n%s%d\n", FRAMECOUNTTITLE, length.FrameCount, LENGHTINSECONDSTITLE,
                  length.LengthInSeconds);
      return EXIT_OK;
    }
    // An empty run must not look like a success to a script.
    if (m_FrameCount == 0) {
      throw UsageError("The animation has no frames: " + std::to_string(length.LengthInSeconds) +
                       " seconds at " + std::to_string(m_Settings.FramesPerSecond) + " frames per second.");
    }
    AnimationStepper::checkFolder(m_Directory);
    // Only the frames to be written are looked for, so files of other frames in the folder do not
    // stop a partial run such as --frames 10-20.
    const auto range = m_Frames.value_or(AnimationStepper::FrameRange{1, m_FrameCount});
    const auto existing = AnimationStepper::existingFrames(m_Directory, range.First, range.Last);
    if (!existing.empty() && !m_Overwrite) {
      throw Error("The folder " + m_Directory.string() + " already holds " + std::to_string(existing.size()) +
                  " of the frame files (" + existing.front().filename().string() +
                  (existing.size() > 1 ? ", ..." : "") + "); --overwrite replaces them.");
    }
    // Reached with a non-empty list only under --overwrite. Each entry pairs a description for
    // messages with the path, and outputs() hands the list on.
    for (const fs::path& frame : existing)
      m_Replaced.emplace_back("The frame " + frame.string(), frame.string());
    return std::nullopt;
  }

  /// The frame files that --overwrite replaces: only an existing file can be an input.
  std::vector<std::pair<std::string, std::string>> outputs() const override { return m_Replaced; }

  // Errors during the rendering are held back until the processes of a job have exchanged their
  // counts; only then does the method throw, return EXIT_CANCELLED or report success.
  int run(Scene& n_Scene) override {
    using Preparation = AnimationStepper::Preparation;
    const Preparation preparation =
        AnimationStepper::prepare(n_Scene.Data, *n_Scene.Plane, n_Scene.Resolution, n_Scene.Background,
                                  n_Scene.Settings, *n_Scene.Light);
    preparation.Machine->setThreadCount(n_Scene.Threads);
    // The editor's pictures have the canvas panel's size.
    const auto side = static_cast<int32_t>(n_Scene.Canvas.value_or(Volume::DataLoader::CanvasSize));
    // The same side is given twice, so the frames are square.
    AnimationStepper stepper(preparation.Machine, preparation.AnimationLight, side, side);
    const auto range = m_Frames.value_or(AnimationStepper::FrameRange{1, m_FrameCount});
    // In a job of several processes the frames are shared out; process 0 speaks for all.
    Distribution* job = distribution();
    // A job of one process is treated as none, so that the null test alone tells the two modes
    // apart from here on, and the single process keeps its bar per frame.
    if (job && job->size() <= 1) job = nullptr;
    const bool speaks = !job || job->rank() == 0;
    AnimateDriver driver(m_Directory, n_Scene.Progress, job, range);
    // Filled in process 0 of a job alone. It is declared before unsink because the counter sink
    // refers to it.
    std::optional<AnimationStepper::FrameProgress> frames;
    // Removes the counter sink however run is left, by return or by exception. Locals are
    // destroyed in reverse order, so the sink is gone before frames and the other locals it
    // captured by reference.
    struct Unsink {
      Distribution* job;
      ~Unsink() {
        if (job) job->setCounterSink(nullptr);
      }
    } unsink{job};
    if (job) {
      // Every process has checked the folder and its frames before any frame is written.
      job->exchange({});
      if (speaks) {
        // Both ends belong to the range: frames 5 to 8 make 8 - 5 + 1 = 4.
        frames.emplace(range.Last - range.First + 1);
        n_Scene.Progress->resetGUIItems(PROGRESSTITLE, "");
        n_Scene.Progress->setProgressbarStepRange(frames->stepSize());
        n_Scene.Progress->Show();
        // One call can report several frames, so they are counted singly. frameDone decides
        // whether a frame moves the bar, which lets a bar step stand for more than one frame. The
        // counter's index is ignored because the driver adds to FRAMESWRITTEN alone.
        job->setCounterSink([&](int, int64_t n_Count) {
          for (int64_t k = 0; k < n_Count; ++k)
            if (frames->frameDone()) n_Scene.Progress->setProgressbarStep();
        });
      }
    }
    AnimationStepper::RunResult result;
    // Kept instead of thrown on, because a process that left here would skip the gather below and
    // its frames would be missing from the sum.
    std::exception_ptr failure;
    try {
      result = stepper.run(m_Settings, m_PreSteps, m_Frames, driver);
    } catch (const JobStopped&) {
      result.Cancelled = true;  // the job stopped before this process's frame was written
    } catch (...) {
      failure = std::current_exception();
    }
    // Taken from the driver and not from result, which stays unset when the stepper's run ends by
    // an exception.
    int64_t written = driver.written();
    bool cancelled = result.Cancelled;
    if (job) {
      // The frames of every process, counted by process 0.
      Distribution::Bytes mine;
      // The order is a format shared with the reading side below: the count lies at byte 0 and the
      // cancel flag at byte 8, so a further number has to be appended after both.
      Distribution::putNumber(mine, written);
      Distribution::putNumber(mine, cancelled ? 1 : 0);
      try {
        const auto counts = job->gather(std::move(mine));
        // Process 0 replaces its own count by the sum, in which it is included: counts of 5 and 4
        // give 9. One cancelled process makes the whole run cancelled. The other processes keep
        // their own figures.
        if (speaks) {
          written = 0;
          for (const auto& count : counts) {
            written += Distribution::numberAt(count, 0);
            cancelled = cancelled || Distribution::numberAt(count, 8) != 0;
          }
        }
      } catch (const JobStopped&) {
        // A process ended without its count (killed or stopped): the frames it said it wrote.
        written = static_cast<int64_t>(job->finishedItems().size());
        cancelled = true;
      }
      // No silent gap: the frames that no process wrote.
      const std::string missing = speaks ? missingFrames(range, job->finishedItems()) : std::string();
      if (!missing.empty() && (cancelled || failure)) {
        // A text with neither comma nor dash is a single number, so "4" gives "frame 4 was", while
        // "7-9" and "4, 12" take the plural.
        const bool one = missing.find_first_of(",-") == std::string::npos;
        std::fprintf(stderr, "pramo-cli animate: %s %s %s not written into %s.\n", one ? "frame" : "frames",
                     missing.c_str(), one ? "was" : "were", m_Directory.string().c_str());
      }
    }
    // Tested before cancelled, so an error is reported as such even when the job was stopped as
    // well.
    if (failure) {
      // throw_with_nested attaches the exception being handled at that moment, so the stored one
      // is thrown again and caught first. The original cause then stays available beneath the
      // message, which gives this process's own number of frames.
      try {
        std::rethrow_exception(failure);
      } catch (...) {
        std::throw_with_nested(Error("The animation stopped after " + std::to_string(driver.written()) +
                                     " frames were written into " + m_Directory.string()));
      }
    }
    // Cancelling is an exit code of its own, so a script can tell it from success and from an
    // error. The bar is closed first to keep the message apart from it.
    if (cancelled) {
      n_Scene.Progress->Close();
      if (speaks) {
        std::fprintf(stderr, "pramo-cli animate: cancelled; %lld frames were written into %s.\n",
                     static_cast<long long>(written), m_Directory.string().c_str());
      }
      return EXIT_CANCELLED;
    }
    if (job && speaks) n_Scene.Progress->Close();
    // The cast time and the thread count come from process 0's own machine, while the number of
    // frames is the sum over the job.
    if (n_Scene.Stats && speaks) {
      std::fprintf(stderr, "stats: frames=%lld last_cast_ms=%.3f threads=%d%s\n",
                   static_cast<long long>(written), preparation.Machine->castMilliseconds(),
                   preparation.Machine->threadCount(),
                   job ? (" processes=" + std::to_string(job->size())).c_str() : "");
    }
    if (!n_Scene.Quiet) {
      std::fprintf(stderr, "Wrote %lld frames into %s (%d x %d pixels, %d rays per side)\n",
                   static_cast<long long>(written), m_Directory.string().c_str(), side, side,
                   static_cast<int>(n_Scene.Resolution));
    }
    return EXIT_OK;
  }

 private:
  fs::path m_Directory;
  AnimationStepper::Settings m_Settings;
  // Empty without --frames, which stands for the whole animation; beforeWork and run both fill in
  // 1 to m_FrameCount.
  std::optional<AnimationStepper::FrameRange> m_Frames;
  int32_t m_PreSteps = 0;
  // Set by beforeWork, which refuses zero before run can use it.
  int32_t m_FrameCount = 0;
  bool m_Overwrite = false;
  bool m_DryRun = false;
  std::vector<std::pair<std::string, std::string>> m_Replaced;
};

}  // namespace

// The command lives on this stack frame and is passed by pointer, so it is valid until runScene
// returns.
int runAnimate(Arguments& n_Arguments) {
  AnimateCommand command;
  return runScene(n_Arguments, &command);
}

}  // namespace Pramo::Cli
