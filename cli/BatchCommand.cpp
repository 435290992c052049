// pramo-cli render --batch: many renders in one job, one per line of a file.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchFile.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Distribution.h"
#include "cli/ProgressBar.h"
#include "cli/RenderArguments.h"
#include "cli/VolumeSession.h"
#include "settings/ConfigurationSettings.h"
#include "volume/DataLoader.h"

namespace Pramo::Cli {

namespace {

constexpr const char* BATCHHELP =
    "Usage: pramo-cli render --batch FILE [--quiet]\n"
    "\n"
    "Renders every line of FILE, each a render of its own: VOLUME [options] -o PICTURE, with the\n"
    "options of pramo-cli render (see pramo-cli render --help). Blank lines and lines that begin\n"
    "with # are left out. The words of a line are quoted as in a shell ('...', \"...\", \\), but no\n"
    "shell runs them: nothing is expanded, and | & ; < > ( ) $ ` must be quoted to be taken as they\n"
    "are. Each line starts from the same defaults (its --config applies to it alone).\n"
    "\n"
    "A failing line is reported with its number and the other lines go on. In one process the lines\n"
    "render one after another, each on every core (or --threads N of the line); under mpirun with\n"
    "pramo-cli-mpi the processes take the lines one at a time.\n"
    "\n"
    "Exit status: 0 when every line was rendered, 2 when a line failed, 1 for a usage error of the\n"
    "command itself or a file without a render, 130 after Ctrl-C (the pictures written stay).\n"
    "\n"
    "  --quiet    report only the lines that fail\n";

/// The counts of one process, for process 0's summary.
struct Tally {
  // Lines that failed, and a line cut short by Ctrl-C, are not in Rendered; the cut line is in
  // neither count.
  int64_t Rendered = 0;
  int64_t Failed = 0;
  bool Cancelled = false;

  // Packs the three values in the order in which add() reads them back, at offsets 0, 8 and 16, so
  // each must take eight bytes. A new field goes at the end here and gets the next offset there.
  Distribution::Bytes bytes() const {
    Distribution::Bytes out;
    for (const int64_t value : {Rendered, Failed, static_cast<int64_t>(Cancelled)})
      Distribution::putNumber(out, value);
    return out;
  }
  void add(const Distribution::Bytes& n_Bytes) {
    Rendered += Distribution::numberAt(n_Bytes, 0);
    Failed += Distribution::numberAt(n_Bytes, 8);
    Cancelled = Cancelled || Distribution::numberAt(n_Bytes, 16) != 0;
  }
};

/// Every line's outputs against every line's inputs and the batch file itself, before any line
/// renders: a line must not replace what another reads. A line that does not parse fails on its
/// own when its turn comes.
void refuseOverwritingBatchInputs(const std::string& n_File, const std::vector<BatchFile::Line>& n_Lines) {
  // The batch file counts as an input too, so a line whose -o names it is refused before anything
  // renders.
  std::vector<std::pair<std::string, std::string>> inputs = {{"the batch file " + n_File, n_File}};
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const BatchFile::Line& line : n_Lines) {
    const std::string of = " of line " + std::to_string(line.Number);
    try {
      // The line is split and parsed just as runBatch() does later, but only to learn its file
      // names; a parse error is swallowed here because the same error comes up again, and is
      // counted, in the line's turn.
      Arguments parsed(BatchFile::splitWords(line.Text));
      const RenderArguments render = RenderArguments::parse(parsed);
      for (const auto& [what, file] : render.inputs(configurationFile(render.config)))
        inputs.emplace_back(what + of, file);
      for (const auto& [what, file] : render.outputs()) outputs.emplace_back(what + of, file);
    } catch (const Error&) {
    }
  }
  refuseOverwritingInputs(inputs, outputs, false);
}

}  // namespace

int runBatch(Arguments& n_Arguments) {
  // Help wins wherever it stands, even beside arguments that the loop below would refuse.
  if (n_Arguments.contains("--help") || n_Arguments.contains("-h")) {
    std::fputs(BATCHHELP, stdout);
    return EXIT_OK;
  }
  std::string file;
  bool quiet = false;
  while (!n_Arguments.empty()) {
    const std::string a = n_Arguments.next();
    if (a == "--batch") {
      if (!file.empty()) throw UsageError("Give one --batch FILE.");
      file = n_Arguments.value(a);
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      throw UsageError("With --batch the options of a render go on the lines of FILE, not " + a + ".");
    }
  }
  if (file.empty()) throw UsageError("The option --batch needs a value.");
  const std::vector<BatchFile::Line> lines = BatchFile::read(file);
  if (lines.empty())
    throw UsageError("The batch file " + file + " holds no render; an empty batch would look like success.");
  refuseOverwritingBatchInputs(file, lines);

  Distribution* job = distribution();
  // A job of a single process is treated as no job: the lines are then counted off locally,
  // messages go straight to stderr and nothing is gathered.
  if (job && job->size() <= 1) job = nullptr;
  const auto say = [job](const std::string& n_Line) {
    if (job)
      job->note(n_Line);
    else
      std::fprintf(stderr, "%s\n", n_Line.c_str());
  };
  // Taken once, before any line can apply its --config; each line is put back to this state before
  // it renders.
  const auto defaults = Volume::ConfigurationDefaults::save();
  const auto count = static_cast<int64_t>(lines.size());
  Tally tally;
  // Takes line indexes from 0 to count - 1, from the job when several processes share the lines,
  // else from the local counter. An empty index means that no line is left.
  for (int64_t next = 0;;) {
    std::optional<int64_t> index;
    if (job)
      index = job->nextItem(0, count - 1);
    else if (next < count)
      index = next++;
    if (!index) break;
    // Looked at after an index was taken, so the line just taken is given up uncounted. When
    // Ctrl-C comes after the last line has finished, the loop has already ended at the empty index
    // and the batch still counts as complete.
    if (ProgressBar::interrupted() || (job && job->stopped())) {
      tally.Cancelled = true;
      break;
    }
    const BatchFile::Line& line = lines[static_cast<size_t>(*index)];
    const std::string where = file + ":" + std::to_string(line.Number) + ": ";
    try {
      // Each line renders in this process alone, from the same defaults.
      const LocalWork alone;
      // Must come before the parsing and the render, or the --config of an earlier line would
      // carry over into this one.
      Volume::ConfigurationDefaults::restore(defaults);
      // Inside the try, so an open quote or a bare shell character fails this line only.
      std::vector<std::string> words = BatchFile::splitWords(line.Text);
      for (const std::string& word : words) {
        if (word == "--batch") throw UsageError("A line of a batch cannot name another batch.");
        if (word == "--help" || word == "-h")
          throw UsageError("A line of a batch renders; --help is no render.");
      }
      // The render says nothing; the batch says what each line did.
      words.push_back("--quiet");
      // Arguments are consumed as they are read, so the words are parsed twice from fresh copies:
      // here for the picture's name in the message, and then by runRender() for the work itself.
      Arguments parsed(words);
      const std::string picture = RenderArguments::parse(parsed).output;
      Arguments arguments(words);
      runRender(arguments);
      ++tally.Rendered;
      if (!quiet) say("pramo-cli render: " + where + "wrote " + picture);
    } catch (...) {
      const Failure failure = describeFailure(std::current_exception());
      // A cancelled render ends the loop and is not counted as failed. Any other error, a usage
      // error in the line included, adds to Failed and the next line follows.
      if (failure.status == EXIT_CANCELLED) {
        tally.Cancelled = true;
        break;
      }
      ++tally.Failed;
      say("pramo-cli render: " + where + failure.message);
    }
  }

  if (job) {
    // The loop is left by break alone, so a process that was cancelled or had failures still comes
    // here and delivers its counts.
    const auto parts = job->gather(tally.bytes());
    // Only process 0 sums up and returns the status for failed lines; the others return 130 or 0.
    if (job->rank() != 0) return tally.Cancelled ? EXIT_CANCELLED : EXIT_OK;
    // The sum starts again from zero, so that process 0's own counts enter through the gathered
    // parts and not twice.
    tally = Tally{};
    for (const auto& part : parts) tally.add(part);
  }
  // A cancel outranks failures: with 10 lines, 4 rendered and 1 failed before Ctrl-C, this prints
  // 4 of 10 and 1 failed, and returns 130 rather than 2.
  if (tally.Cancelled) {
    std::fprintf(stderr, "pramo-cli render: cancelled; %lld of %lld lines were rendered, %lld failed.\n",
                 static_cast<long long>(tally.Rendered), static_cast<long long>(count),
                 static_cast<long long>(tally.Failed));
    return EXIT_CANCELLED;
  }
  if (!quiet || tally.Failed > 0) {
    std::fprintf(stderr, "pramo-cli render: %lld of %lld lines rendered, %lld failed.\n",
                 static_cast<long long>(tally.Rendered), static_cast<long long>(count),
                 static_cast<long long>(tally.Failed));
  }
  return tally.Failed > 0 ? EXIT_REFUSED : EXIT_OK;
}

}  // namespace Pramo::Cli
