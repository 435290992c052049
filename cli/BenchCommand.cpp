// pramo-cli bench: frames of one scene in one process, the camera turning between them as an
// interactive user turns it, and the figures of a machine: first frame, steady state, one-time costs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "cli/SceneCommand.h"
#include "engine/ImagePlane.h"
#include "math/Matrix4.h"
#include "models/Light.h"
#include "scene/MachineFactory.h"
#include "scene/RenderSetup.h"

namespace Pramo::Cli {

namespace {

using VolumeRenderer::SWVolumeRenderer::RenderSetup;

// Degrees to radians as the command line's rotations convert them.
constexpr double DEGREE = 0.017453292519943295;
// Small enough for an int, which the cast in option() relies on.
constexpr int64_t MAXFRAMES = 100000;

constexpr const char* BENCHHELP =
    "Usage: pramo-cli bench VOLUME.dat [scene options] [--frames N] [--turn AXIS:DEGREES]\n"
    "\n"
    "Renders N frames of the scene in one process, turning the camera between frames as a user\n"
    "turning the view would, and prints the first frame's time, the median, minimum and maximum\n"
    "of the others, the samples visited and shaded per second and the one-time costs (loading,\n"
    "gradients, skipping structures). Nothing is written to disk. The last line on stdout is\n"
    "  bench: first_ms=... median_ms=... min_ms=... max_ms=... frames=... samples_per_s=... threads=...\n"
    "\n"
    "Scene options: those of pramo-cli render (see pramo-cli render --help), parsed the same way,\n"
    "except -o, --raw and --canvas.\n"
    "\n"
    "  --frames N             frames to render, 2 to 100000 (default 21: the first and 20 more)\n"
    "  --turn AXIS:DEGREES    the camera's turn between frames, AXIS x, y or z (default y:0.5)\n"
    "\n"
    "Times are wall-clock milliseconds of the casting (the footprint pass included); samples are\n"
    "the positions the rays visited, shaded are those that were shaded and composited.\n"
    "Ctrl-C stops within the running frame.\n";

struct Turn {
  char axis = 'y';
  double degrees = 0.5;
};

// Reads a text such as "y:0.5" into axis y and 0.5 degrees. The length is tested first, so the
// axis, the colon and at least one character of the angle exist before they are looked at.
Turn parseTurn(const std::string& n_Text) {
  if (n_Text.size() < 3 || n_Text[1] != ':' || (n_Text[0] != 'x' && n_Text[0] != 'y' && n_Text[0] != 'z'))
    throw UsageError("The turn \"" + n_Text + "\" of --turn is not AXIS:DEGREES with AXIS x, y or z.");
  const double degrees = parseDouble(n_Text.substr(2), "--turn");
  // parseDouble() lets "inf" and numbers too large for a double through as infinity, which would
  // make a useless rotation matrix.
  if (!std::isfinite(degrees)) throw UsageError("The angle of --turn " + n_Text + " is not a finite number.");
  return {n_Text[0], degrees};
}

// Relies on parseTurn() having let only x, y and z through: whatever is not x or y turns about z.
// The default of 0.5 degrees becomes about 0.0087 radians.
Tools::Matrix4 turnMatrix(const Turn& n_Turn) {
  const double radians = n_Turn.degrees * DEGREE;
  if (n_Turn.axis == 'x') return Tools::Matrix4::CreateRotXMatrix(radians);
  if (n_Turn.axis == 'y') return Tools::Matrix4::CreateRotYMatrix(radians);
  return Tools::Matrix4::CreateRotZMatrix(radians);
}

struct FrameFigures {
  double ms = 0.0;
  uint64_t visited = 0;
  uint64_t shaded = 0;
};

// Works on its own copy, so the caller's order stays. The list must not be empty, since an even
// count reads the element before the middle. For 3, 1, 2 it gives 2; for 4, 1, 2, 3 it gives 2.5,
// the mean of the middle two.
double median(std::vector<double> n_Values) {
  std::sort(n_Values.begin(), n_Values.end());
  const size_t n = n_Values.size();
  return n % 2 == 1 ? n_Values[n / 2] : 0.5 * (n_Values[n / 2 - 1] + n_Values[n / 2]);
}

// Supplies what bench adds to the shared scene handling: its help, its two options and the work on
// the scene. The options are stored in the members before run() reads them.
class BenchCommand final : public SceneCommand {
 public:
  const char* help() const override { return BENCHHELP; }

  // Returns true when it has taken the option and its value, false when the option is not one of
  // bench's own. The picture options are refused with an error of their own, so the user learns
  // why they do not apply.
  bool option(const std::string& n_Option, Arguments& n_Arguments) override {
    if (n_Option == "-o" || n_Option == "--output" || n_Option == "--raw" || n_Option == "--canvas")
      throw UsageError("bench writes no picture; " + n_Option + " is not one of its options.");
    if (n_Option == "--frames") {
      // At least two frames, because run() takes the median, minimum and maximum of the frames
      // after the first and divides by their number.
      m_Frames = static_cast<int>(parseInteger(n_Arguments.value(n_Option), n_Option, 2, MAXFRAMES));
      return true;
    }
    if (n_Option == "--turn") {
      m_Turn = parseTurn(n_Arguments.value(n_Option));
      return true;
    }
    return false;
  }

  std::optional<int> beforeWork() override { return std::nullopt; }

  int run(Scene& n_Scene) override {
    // One machine serves all frames, so what it builds once is paid in the first frame and the
    // later ones show the steady state.
    auto machine = Scenes::MachineFactory::create(n_Scene.Data, n_Scene.Plane, n_Scene.Background, nullptr,
                                                  n_Scene.Settings);
    machine->setThreadCount(n_Scene.Threads);
    // Lets a Ctrl-C end the running frame early instead of waiting until it is complete.
    machine->setCancelCheck([] { return ProgressBar::interrupted(); });
    const Tools::Matrix4 turn = turnMatrix(m_Turn);
    const int side = n_Scene.Resolution;
    std::vector<FrameFigures> frames;
    frames.reserve(static_cast<size_t>(m_Frames));
    double skippingMs = 0.0, steadySkippingMs = 0.0;
    for (int f = 0; f < m_Frames; ++f) {
      // The first frame shows the scene as given, and each later one adds a turn to the last
      // position. The default 21 frames make 20 turns of 0.5 degrees, 10 degrees in all.
      if (f > 0) RenderSetup::rotateViewPoint(*n_Scene.Plane, *n_Scene.Light, turn);
      // Needed after each turn, and done before the clock starts so that its time stays out of the
      // frame's figure.
      RenderSetup::refreshViewDependent(*n_Scene.Data, *n_Scene.Plane, *n_Scene.Light);
      const auto start = std::chrono::steady_clock::now();
      machine->render();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // A frame that was broken off would look like a very fast one, so it is never recorded. The
      // exception also drops the frames before it: no figures are printed after a cancel.
      if (ProgressBar::interrupted() || !machine->getFrameBuffer()) throw Cancelled();
      frames.push_back({ms, machine->samplesVisited(), machine->samplesShaded()});
      // The first frame's share is kept apart from the sum over the later ones, which is printed
      // as a mean per frame.
      if (f == 0) skippingMs = machine->skippingMilliseconds();
      if (f > 0) steadySkippingMs += machine->skippingMilliseconds();
      // The carriage return rewrites one line on stderr, and the trailing blanks cover the rest of
      // a longer earlier text. Stdout holds only the results.
      if (!n_Scene.Quiet) std::fprintf(stderr, "\rframe %d of %d: %.1f ms   ", f + 1, m_Frames, ms);
    }
    if (!n_Scene.Quiet) std::fprintf(stderr, "\n");

    std::vector<double> rest;
    uint64_t visited = 0, shaded = 0;
    double restMs = 0.0;
    // Starts at 1, since the first frame carries one-time work and would distort the steady
    // figures.
    for (size_t f = 1; f < frames.size(); ++f) {
      rest.push_back(frames[f].ms);
      visited += frames[f].visited;
      shaded += frames[f].shaded;
      restMs += frames[f].ms;
    }
    const double medianMs = median(rest);
    const double minMs = *std::min_element(rest.begin(), rest.end());
    const double maxMs = *std::max_element(rest.begin(), rest.end());
    const double seconds = restMs / 1e3;
    // All samples over all the time, not a mean of the rates per frame: 2 million samples in
    // frames of 10 and 30 ms give 50 million per second. Without measurable time the rate is 0
    // instead of a division by zero.
    const double visitedPerSecond = seconds > 0.0 ? static_cast<double>(visited) / seconds : 0.0;
    const double shadedPerSecond = seconds > 0.0 ? static_cast<double>(shaded) / seconds : 0.0;
    const auto& dims = n_Scene.Data->VolumeDimension();
    // Asked of the machine, so the number printed is the one it reports and not the one requested.
    const int threads = machine->threadCount();

    std::printf("volume: %u x %u x %u voxels, %d x %d rays, %d threads, turning %.6g degrees about %c\n",
                static_cast<unsigned>(dims[0]), static_cast<unsigned>(dims[1]),
                static_cast<unsigned>(dims[2]), side, side, threads, m_Turn.degrees, m_Turn.axis);
    std::printf(
        "one-time: load %.1f ms, gradients %.1f ms, skipping structures %.1f ms before the first frame "
        "(then %.1f ms in the first frame and %.1f ms per later frame for the view's own)\n",
        n_Scene.LoadMilliseconds, n_Scene.GradientMilliseconds, n_Scene.SkippingMilliseconds, skippingMs,
        steadySkippingMs / static_cast<double>(m_Frames - 1));
    std::printf("first frame: %.1f ms, %llu samples visited, %llu shaded\n", frames[0].ms,
                static_cast<unsigned long long>(frames[0].visited),
                static_cast<unsigned long long>(frames[0].shaded));
    std::printf("steady state (%zu frames): median %.1f ms, min %.1f ms, max %.1f ms\n", rest.size(),
                medianMs, minMs, maxMs);
    std::printf("samples: %.4g visited per second, %.4g shaded per second (%.1f%% shaded)\n",
                visitedPerSecond, shadedPerSecond,
                visited > 0 ? 100.0 * static_cast<double>(shaded) / visited : 0.0);
    // The line for scripts, whose keys the help text promises; keep it last on stdout and change
    // both together. frames counts the first frame too, while samples_per_s covers only the later
    // ones.
    std::printf(
        "bench: first_ms=%.1f median_ms=%.1f min_ms=%.1f max_ms=%.1f frames=%d samples_per_s=%.4g "
        "threads=%d\n",
        frames[0].ms, medianMs, minMs, maxMs, m_Frames, visitedPerSecond, threads);
    if (n_Scene.Stats) {
      // Goes to stderr so that the bench line stays the last on stdout. Here skipping_ms adds the
      // first frame's share to the time spent before it.
      std::fprintf(stderr, "stats: load_ms=%.3f gradients_ms=%.3f skipping_ms=%.3f shaded_per_s=%.4g\n",
                   n_Scene.LoadMilliseconds, n_Scene.GradientMilliseconds,
                   n_Scene.SkippingMilliseconds + skippingMs, shadedPerSecond);
    }
    return EXIT_OK;
  }

 private:
  int m_Frames = 21;
  Turn m_Turn;
};

}  // namespace

int runBench(Arguments& n_Arguments) {
  BenchCommand command;
  return runScene(n_Arguments, &command);
}

}  // namespace Pramo::Cli
