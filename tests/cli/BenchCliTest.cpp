/*
 * Runs the bench subcommand of the built program as a child process and checks its exit status and
 * the text it prints. A normal run must end in one line of figures that a script can parse, a bad
 * command line must fail with nothing on stdout, and an interrupt on a terminal must stop a long
 * run before any figures appear.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/TempDir.h"

using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::describe;
using Pramo::Testing::runCli;
using Pramo::Testing::runCliOnTerminalAndInterrupt;
using Pramo::Testing::TempDir;

namespace {

class BenchCli : public Pramo::Testing::PhantomSuite {
 protected:
  // Dereferences s_Dir, so call it only from a running test, once the suite's set-up is done.
  static std::string volume() { return s_Dir->file("head.dat"); }
};

TEST_F(BenchCli, EndsWithOneLineOfFiguresForTheFramesAndThreads) {
  const std::vector<std::string> args = {"bench",      volume(), "--frames", "4",         "--resolution",
                                         "24",         "--turn", "x:2",      "--threads", "2",
                                         "--sampling", "0.7",    "--quiet"};
  const CliResult r = runCli(args);
  ASSERT_EQ(r.status, 0) << describe(args, r);
  std::smatch m;
  // Without a line of figures rfind gives npos and substr throws, which gtest reports as a
  // failure.
  const std::string last = r.out.substr(r.out.rfind("bench: "));
  // regex_match needs the whole string, so nothing may follow this line on stdout. The rate also
  // allows e and +, for values such as 1.2e+08.
  const std::regex line(
      "bench: first_ms=([0-9.]+) median_ms=([0-9.]+) min_ms=([0-9.]+) max_ms=([0-9.]+) frames=4 "
      "samples_per_s=([0-9.e+]+) threads=2\n");
  ASSERT_TRUE(std::regex_match(last, m, line)) << describe(args, r);
  const double median = std::stod(m[2]), low = std::stod(m[3]), high = std::stod(m[4]);
  EXPECT_LE(low, median);
  EXPECT_LE(median, high);
  EXPECT_GT(std::stod(m[5]), 0.0) << "the rays visit samples";
  // The steady state is the frames after the first; the one-time costs are named.
  EXPECT_TRUE(contains(r.out, "steady state (3 frames)")) << r.out;
  EXPECT_TRUE(contains(r.out, "one-time: load ")) << r.out;
  EXPECT_TRUE(contains(r.out, "turning 2 degrees about x")) << r.out;
  EXPECT_TRUE(r.err.empty()) << "--quiet: " << r.err;
}

TEST_F(BenchCli, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"bench", volume(), "-o", "x.png"}, "writes no picture"},
      {{"bench", volume(), "--canvas", "64"}, "writes no picture"},
      {{"bench", volume(), "--frames", "1"}, "--frames"},
      {{"bench", volume(), "--turn", "w:5"}, "AXIS:DEGREES"},
      {{"bench", volume(), "--turn", "y:fast"}, "--turn"},
      {{"bench"}, "VOLUME.dat is missing"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 1) << describe(c.args, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.args, r);
    EXPECT_TRUE(r.out.empty()) << describe(c.args, r);
  }
}

TEST_F(BenchCli, CtrlCStopsTheFramesWithStatus130) {
  // 100000 frames keep the run from ending before the signal. 130 is 128 + SIGINT (2).
  const CliResult r = runCliOnTerminalAndInterrupt(
      {"bench", volume(), "--resolution", "48", "--frames", "100000"}, "frame 3 of 100000");
  EXPECT_EQ(r.status, 130) << r.err;
  // On the pseudo terminal stdout lands in r.err too, so printed figures would show here.
  EXPECT_FALSE(contains(r.err, "bench: first_ms")) << "no figures after a cancel: " << r.err;
}

}  // namespace
