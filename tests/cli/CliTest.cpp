/*
 * Drives the built program through its phantom, info, config and tf subcommands and checks the
 * exit status, both output streams and the files written. One small data set is made for the whole
 * suite and only read by the tests, while their own files go into a directory made anew for each
 * test. That directory is also the working directory of many runs, which matters because info
 * picks up a config.xml from where it is started. Status 1 stands for a wrong command line, 2 for
 * files that are refused and 130 for a cancelled run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "cli/PhantomSuite.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::contains;
using Pramo::Testing::describe;
using Pramo::Testing::readFile;
using Pramo::Testing::runCli;
using Pramo::Testing::TempDir;
using Pramo::Testing::writeFile;

namespace {

// Reads a little-endian 16-bit word: the bytes 0x18 0x00 give 24. n_Index counts bytes, not words,
// and the byte after it must exist too. The casts to uint8_t keep a char of 0x80 or more from
// being extended with its sign, which would spoil the other byte.
uint16_t wordAt(const std::string& n_Bytes, size_t n_Index) {
  return static_cast<uint16_t>(static_cast<uint8_t>(n_Bytes[n_Index]) |
                               (static_cast<uint8_t>(n_Bytes[n_Index + 1]) << 8));
}

/// A small sample data set shared by the tests of this file.
class Cli : public Pramo::Testing::PhantomSuite {
 protected:
  // The literals 24, 13824 (24 cubed) and 1727 (one less than 13824 / 8) in the tests follow from
  // this value and have to change with it.
  static constexpr int SIZE = 24;

  // GoogleTest calls this once, before the suite's first test. The data set is shared from then
  // on, so a test that needs a damaged file writes its own copy into m_Work.
  static void SetUpTestSuite() { writePhantom(SIZE); }

  static std::string data(const std::string& n_Name) { return path(n_Name); }
  std::string work(const std::string& n_Name) const { return m_Work.file(n_Name); }

  // GoogleTest builds a new fixture object for each test, so no test finds another's files here.
  TempDir m_Work;
};

// The order counts: InfoLoadsVolumeAndMasks passes the masks in this order and expects the object
// keys 1 to 5 to follow it.
const char* const MASKS[] = {"skull", "brain", "ventricles", "eyes", "lesion"};

// Help that was asked for goes to stdout with status 0. The usage text shown for a missing
// subcommand goes to stderr with status 1, so that stdout stays empty on an error.
TEST_F(Cli, OverviewAndHelpOfEverySubcommand) {
  const CliResult none = runCli({});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(contains(none.err, "Usage: pramo-cli SUBCOMMAND"));
  EXPECT_TRUE(none.out.empty());

  const CliResult help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* name : {"render", "info", "phantom", "config", "tf"})
    EXPECT_TRUE(contains(help.out, name)) << name;

  const CliResult version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the very start, which makes this a test for the
  // prefix.
  EXPECT_EQ(version.out.rfind("pramo-cli ", 0), 0u) << version.out;
  EXPECT_TRUE(version.err.empty()) << version.err;

  const CliResult unknown = runCli({"paint"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(contains(unknown.err, "unknown subcommand \"paint\""));

  for (const char* name : {"render", "info", "phantom", "config", "tf"}) {
    const CliResult r = runCli({name, "--help"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out.rfind(std::string("Usage: pramo-cli ") + name, 0), 0u) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

// None of the files named here exist, yet the status is 1 and not the 2 of a missing file, so the
// arguments are judged before anything is opened.
TEST_F(Cli, UsageErrorsExitWithOne) {
  // The sizes 1 and 2000 lie on either side of the permitted range, and 4096 is one above the
  // highest density. "12x" shows that the whole text has to be a number, and "1,,2" that a list
  // may not have an empty entry. tf gives one message both for no source and for two.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"phantom"}, "directory DIR is missing"},
      {{"phantom", "DIR", "--size"}, "--size needs a value"},
      {{"phantom", "DIR", "--size", "1"}, "lies outside 2 to 1024"},
      {{"phantom", "DIR", "--size", "2000"}, "lies outside 2 to 1024"},
      {{"phantom", "DIR", "--size", "12x"}, "not a whole number"},
      {{"phantom", "DIR", "--colour"}, "Unknown option --colour"},
      {{"phantom", "A", "B"}, "Only one directory"},
      {{"info"}, "VOLUME.dat is missing"},
      {{"info", "v.dat", "--gradient-method", "sobel"}, "cd or 4d"},
      {{"info", "v.dat", "--mask"}, "--mask needs a value"},
      {{"info", "v.dat", "--mask", "a.mask="}, "name after '=' in --mask a.mask= is empty"},
      {{"config", "extra"}, "Unknown argument extra"},
      {{"tf"}, "either a transfer-function file IN.xml or --general"},
      {{"tf", "a.xml", "--general"}, "either a transfer-function file IN.xml or --general"},
      {{"tf", "--general", "--lookup", "4096"}, "not a whole number from 0 to 4095"},
      {{"tf", "--general", "--lookup", "1.5"}, "not a whole number from 0 to 4095"},
      {{"tf", "--general", "--lookup", "1,,2"}, "is not a number"},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments, m_Work.path().string());
    EXPECT_EQ(r.status, 1) << describe(c.arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.arguments, r);
    EXPECT_TRUE(r.out.empty()) << describe(c.arguments, r);
  }
  // DIR, A and B are relative names, so a run that created them would have done so in this
  // directory.
  EXPECT_TRUE(fs::is_empty(m_Work.path())) << "a usage error writes nothing";
}

TEST_F(Cli, PhantomFilesHaveTheFileFormats) {
  const std::string volume = readFile(data("head.dat"));
  const size_t voxels = size_t(SIZE) * SIZE * SIZE;
  // The header is three 16-bit sizes, 6 bytes, followed by 2 bytes a voxel: 6 + 2 * 13824 = 27654.
  // As an ASSERT it also guards the reads below against running past the end.
  ASSERT_EQ(volume.size(), 6 + 2 * voxels);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wordAt(volume, size_t(2 * i)), SIZE);
  uint16_t highest = 0;
  for (size_t i = 0; i < voxels; ++i) highest = std::max(highest, wordAt(volume, 6 + 2 * i));
  EXPECT_LE(highest, 4095) << "12-bit densities";
  EXPECT_GT(highest, 2000) << "bone is dense";
  EXPECT_EQ(wordAt(volume, 6), 0) << "a corner of the grid is air";

  std::vector<std::string> masks;
  for (const char* name : MASKS) {
    masks.push_back(readFile(data(std::string(name) + ".mask")));
    // A mask holds one bit a voxel, rounded up to whole bytes: (13824 + 7) / 8 = 1728.
    EXPECT_EQ(masks.back().size(), (voxels + 7) / 8) << name;
  }
  // Each voxel belongs to at most one part, and every part is present.
  for (size_t b = 0; b < masks[0].size(); ++b) {
    // Collects the bits of the masks looked at so far for this byte. A bit that is set already
    // when the next mask brings it marks a voxel claimed by two parts.
    unsigned seen = 0;
    for (const auto& m : masks) {
      EXPECT_EQ(seen & static_cast<uint8_t>(m[b]), 0u) << "byte " << b;
      seen |= static_cast<uint8_t>(m[b]);
    }
  }
  for (size_t p = 0; p < masks.size(); ++p) {
    size_t bits = 0;
    // std::popcount takes unsigned types only, hence the cast from char.
    for (const char c : masks[p]) bits += static_cast<size_t>(std::popcount(static_cast<uint8_t>(c)));
    EXPECT_GT(bits, 0u) << MASKS[p];
  }
}

TEST_F(Cli, PhantomMasksMatchTheVolumeThroughTheRowReversal) {
  // The lesion sits high in the head: read through the volume file's row order (first file row
  // of a slice = grid row Y − 1) its voxels are dense, read without the reversal they are brain.
  // Large enough that the thin skull is more than its smooth rim.
  constexpr size_t n = 64;
  // This test needs a finer grid than the shared data set, so it makes its own in m_Work.
  ASSERT_EQ(runCli({"phantom", work("fine"), "--size", std::to_string(n)}).status, 0);
  const std::string volume = readFile(work("fine/head.dat"));
  // The bounds are for the mean density over all voxels of a part, so single voxels at a soft edge
  // may lie outside them.
  const struct {
    const char* mask;
    double low, high;
  } parts[] = {
      {"lesion", 2000, 2600}, {"skull", 2300, 3100}, {"ventricles", 300, 1000}, {"brain", 1200, 1800}};
  for (const auto& part : parts) {
    const std::string mask = readFile(work("fine/" + std::string(part.mask) + ".mask"));
    double sum = 0, sumWithoutReversal = 0;
    size_t count = 0;
    for (size_t j = 0; j < n * n * n; ++j) {
      // Voxels fill each mask byte from its highest bit down: voxel 0 is 0x80 of byte 0, and voxel
      // 10 is 0x20 of byte 1.
      if (!(static_cast<uint8_t>(mask[j / 8]) & (0x80u >> (j % 8)))) continue;
      // Splits the running number into slice, row and column, with x changing fastest.
      const size_t z = j / (n * n), y = (j % (n * n)) / n, x = j % n;
      // Only the row is mirrored, within its slice. For j = 5 (x = 5, y = 0, z = 0) the word read
      // is 63 * 64 + 5 = 4037, at byte 6 + 2 * 4037 = 8080.
      sum += wordAt(volume, 6 + 2 * (z * n * n + (n - 1 - y) * n + x));
      sumWithoutReversal += wordAt(volume, 6 + 2 * j);
      ++count;
    }
    // Stops before the divisions below, which would have no meaning for an empty mask.
    ASSERT_GT(count, 0u) << part.mask;
    EXPECT_GE(sum / double(count), part.low) << part.mask;
    EXPECT_LE(sum / double(count), part.high) << part.mask;
    if (std::string(part.mask) == "lesion") {
      // Proves that the test can tell the two row orders apart; without it, a part that looks the
      // same either way would pass with the wrong one.
      EXPECT_LT(sumWithoutReversal / double(count), part.low);
    }
  }
}

TEST_F(Cli, PhantomIsDeterministicAndQuietOffATerminal) {
  const fs::path again = m_Work / "again";
  // Uses the same size as the shared data set but a separate process, so equal bytes mean that
  // nothing depends on the time or on a random start value.
  const CliResult r = runCli({"phantom", again.string(), "--size", std::to_string(SIZE)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "%")) << "no progress bar when stderr is not a terminal";
  EXPECT_TRUE(r.out.empty());
  for (const std::string name :
       {"head.dat", "skull.mask", "brain.mask", "ventricles.mask", "eyes.mask", "lesion.mask"})
    EXPECT_EQ(readFile(again / name), readFile(data(name))) << name;
  // The six files and the manifest: no temporary file stays behind, in the folder or beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(again), {}), 7);
  // The only entry is the folder "again" itself, so nothing was left beside it.
  EXPECT_EQ(m_Work.entries(), 1u);
  // These come to 27654 and 1728 bytes. The manifest is compared as a whole, so the order of its
  // lines and the final newline count too.
  const std::string volumeBytes = std::to_string(6 + 2 * SIZE * SIZE * SIZE);
  const std::string maskBytes = std::to_string((SIZE * SIZE * SIZE + 7) / 8);
  EXPECT_EQ(readFile(again / "manifest.txt"),
            "Pramo sample data set of 24 x 24 x 24 voxels\n"
            "head.dat " +
                volumeBytes +
                "\n"
                "skull.mask " +
                maskBytes +
                "\n"
                "brain.mask " +
                maskBytes +
                "\n"
                "ventricles.mask " +
                maskBytes +
                "\n"
                "eyes.mask " +
                maskBytes +
                "\n"
                "lesion.mask " +
                maskBytes + "\n");
}

// The path is taken by a regular file, so no folder can be made there. The command line itself is
// in order, hence status 2 and not 1.
TEST_F(Cli, PhantomIntoAFileIsRefused) {
  writeFile(m_Work / "plain", "x");
  const CliResult r = runCli({"phantom", work("plain"), "--size", "4"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "could not be created")) << r.err;
}

TEST_F(Cli, InfoLoadsVolumeAndMasks) {
  std::vector<std::string> arguments = {"info", data("head.dat"), "--json"};
  for (const char* name : MASKS) {
    arguments.push_back("--mask");
    arguments.push_back(data(std::string(name) + ".mask"));
  }
  // Extends the last argument, the path of the lesion mask, to PATH=NAME. The other objects get
  // the name of their file without its extension.
  arguments.back() += "=tumour";
  const CliResult r = runCli(arguments, m_Work.path().string());
  ASSERT_EQ(r.status, 0) << describe(arguments, r);
  // The estimate is 0 because 13824 voxels at 14 bytes are 193536 bytes, well below one megabyte.
  EXPECT_TRUE(contains(r.out,
                       "\"dimensions\":[24,24,24],\"voxels\":13824,\"memoryEstimateMB\":0,"
                       "\"gradientsPrecomputed\":true,\"gradientMethod\":\"4d\",\"objects\":["))
      << r.out;
  EXPECT_TRUE(
      contains(r.out, "{\"key\":0,\"description\":\"Allgemein\",\"importance\":0,\"histogramTotal\":13824,"))
      << r.out;
  // Every mask object counts the voxels of its mask.
  const char* names[] = {"skull", "brain", "ventricles", "eyes", "tumour"};
  // Keys start at 1 for the masks, since key 0 is the object that covers the whole volume. The
  // expected total is the number of bits set in the mask file.
  for (int k = 0; k < 5; ++k) {
    const std::string mask = readFile(data(std::string(MASKS[k]) + ".mask"));
    size_t bits = 0;
    for (const char c : mask) bits += static_cast<size_t>(std::popcount(static_cast<uint8_t>(c)));
    const std::string expected = "{\"key\":" + std::to_string(k + 1) + ",\"description\":\"" + names[k] +
                                 "\",\"importance\":0,\"histogramTotal\":" + std::to_string(bits) + ",";
    EXPECT_TRUE(contains(r.out, expected)) << expected << "\n" << r.out;
  }
  EXPECT_EQ(r.out.back(), '\n');
  // The first newline is also the last character, so there can be no other.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one JSON object on one line";

  const CliResult text =
      runCli({"info", data("head.dat"), "--gradient-method", "cd"}, m_Work.path().string());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(contains(text.out,
                       "dimensions: 24 x 24 x 24\nvoxels: 13824\nmemory estimate: 0 MB\n"
                       "gradients precomputed: yes\ngradient method: cd"))
      << text.out;
  EXPECT_TRUE(contains(
      text.out, "key 0: description \"Allgemein\", importance 0, histogram total 13824, MaxVoxelCount"));
}

TEST_F(Cli, InfoRefusesBadInput) {
  writeFile(m_Work / "short.mask", std::string(1727, '\0'));  // one byte too short for 24³
  writeFile(m_Work / "truncated.dat", readFile(data("head.dat")).substr(0, 1000));
  // The contents are valid, so only the file's ending can be the reason for the refusal.
  writeFile(m_Work / "head.dat.bak", readFile(data("head.dat")));
  writeFile(m_Work / "skull.mask", readFile(data("skull.mask")));
  writeFile(m_Work / "bad.xml",
            "<configuration><phongShadingSettings><add key=\"ambient\" value=\"1.5\"/>"
            "</phongShadingSettings></configuration>");
  const std::string volume = data("head.dat");
  // The texts are matched against the program's output, odd spelling included, so correcting them
  // here alone would make the cases fail. The two skull.mask files lie in different folders and
  // clash only through the name taken from the file; "Allgemein" clashes with the object of key 0.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"info", work("missing.dat")}, "The choosen file does not exist."},
      {{"info", work("head.dat.bak")}, "The choosen file is apparently not a .dat file."},
      {{"info", work("truncated.dat")}, "truncated.dat"},
      {{"info", volume, "--mask", work("short.mask")},
       "The choosen file' size is appearenty not equal to the base volume dataset. Please check whether a "
       "correct "
       "mask file is chosen."},
      {{"info", volume, "--mask", data("skull.mask"), "--mask", work("skull.mask")},
       "The given object name is already used. Please choose a different name for this object."},
      {{"info", volume, "--mask", data("skull.mask") + "=Allgemein"},
       "The given object name is already used."},
      {{"info", volume, "--mask", data("head.dat")}, "The choosen file is apparently not a .mask file."},
      {{"info", volume, "--config", work("bad.xml")}, "The format of the ambient value is not correct."},
      {{"info", volume, "--config", work("none.xml")}, "none.xml does not exist"},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments, m_Work.path().string());
    EXPECT_EQ(r.status, 2) << describe(c.arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.arguments, r);
    EXPECT_TRUE(r.out.empty()) << describe(c.arguments, r);
  }
  // The same file under a second name is fine.
  const CliResult renamed =
      runCli({"info", volume, "--mask", data("skull.mask"), "--mask", work("skull.mask") + "=bone"},
             m_Work.path().string());
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_TRUE(contains(renamed.out, "key 2: description \"bone\"")) << renamed.out;
}

TEST_F(Cli, InfoTakesTheMemoryLimitFromTheConfiguration) {
  // 42³ voxels · 14 bytes is 1 MB; a limit of 0 MB keeps the gradients from being precomputed.
  ASSERT_EQ(runCli({"phantom", work("big"), "--size", "42"}).status, 0);
  const std::string volume = work("big/head.dat");
  ASSERT_EQ(runCli({"config", "--save", work("config.xml")}, m_Work.path().string()).status, 0);
  std::string config = readFile(work("config.xml"));
  const std::string limit = "key=\"maxUsableMemory\" value=\"300\"";
  // Without this check a changed default would make find return npos, and replace would then throw
  // instead of giving a readable failure.
  ASSERT_TRUE(contains(config, limit)) << config;
  config.replace(config.find(limit), limit.size(), "key=\"maxUsableMemory\" value=\"0\"");
  writeFile(m_Work / "low.xml", config);

  // Started in the folder "big", which holds no config.xml, so the built-in limit of 300 MB
  // applies.
  const CliResult builtIn = runCli({"info", volume, "--json"}, m_Work.path().string() + "/big");
  EXPECT_TRUE(contains(builtIn.out, "\"memoryEstimateMB\":1,\"gradientsPrecomputed\":true")) << builtIn.out;
  // The working directory holds the config.xml saved above, still with a limit of 300. The result
  // therefore also shows that --config wins over the local file.
  const CliResult explicitConfig =
      runCli({"info", volume, "--json", "--config", work("low.xml")}, m_Work.path().string());
  EXPECT_TRUE(contains(explicitConfig.out, "\"memoryEstimateMB\":1,\"gradientsPrecomputed\":false"))
      << explicitConfig.out << explicitConfig.err;
  // ./config.xml of the working directory counts when no --config is given.
  writeFile(m_Work / "config.xml", config);
  const CliResult local = runCli({"info", volume, "--json"}, m_Work.path().string());
  EXPECT_TRUE(contains(local.out, "\"gradientsPrecomputed\":false")) << local.out << local.err;
}

TEST_F(Cli, ConfigPrintsDefaultsAndSavesStartValues) {
  const CliResult r = runCli({"config", "--save", work("out.xml")}, m_Work.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  // The newline ends each expected value, so that "K1 = 1" would not also match a line with 10 or
  // 1.5.
  for (const char* line :
       {"densityScope = 4096\n", "maxUsableMemory = 300\n", "ambient = 0.5\n", "diffuse = 0.8\n",
        "spExponent = 10\n", "samplingDistance = 0.7\n", "gradientThreshold = 0.01\n", "K1 = 1\n", "K2 = 0\n",
        "mipThreshold = 255\n", "mipColorRed = 255\n", "ContourKTF = 0.5\n", "toneWarmBlue = 0\n",
        "toneColdBlue = 255\n"})
    EXPECT_TRUE(contains(r.out, line)) << line;
  const std::string saved = readFile(work("out.xml"));
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" standalone=\"no\"?>", 0), 0u) << saved;
  EXPECT_TRUE(contains(saved, "<add key=\"grayLevels\" value=\"4096\""));

  // The saved file with one value changed is applied on top of the defaults.
  std::string edited = saved;
  const std::string ambient = "key=\"ambient\" value=\"0.5\"";
  // The replacement below needs the text to be found, as find's result is used unchecked.
  ASSERT_TRUE(contains(edited, ambient));
  edited.replace(edited.find(ambient), ambient.size(), "key=\"ambient\" value=\"0.25\"");
  writeFile(m_Work / "edited.xml", edited);
  const CliResult applied = runCli({"config", "--config", work("edited.xml")}, m_Work.path().string());
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_TRUE(contains(applied.out, "ambient = 0.25\n")) << applied.out;
}

TEST_F(Cli, ConfigRefusesBadFiles) {
  // This file is the --save target of the case whose --config is refused. It must keep its
  // contents, so the configuration has to be checked before the target is opened for writing.
  writeFile(m_Work / "old.xml", "old");
  writeFile(m_Work / "notconfig.xml", "<root/>");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"config", "--save", work("out.txt")}, "The choosen file is apparently not a .xml file."},
      {{"config", "--config", work("notconfig.xml"), "--save", work("old.xml")},
       "is not a valid Pramo configuration file!"},
      {{"config", "--save", work("no/such/dir.xml")}, "dir.xml"},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments, m_Work.path().string());
    EXPECT_EQ(r.status, 2) << describe(c.arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.arguments, r);
  }
  EXPECT_FALSE(fs::exists(m_Work / "out.txt"));
  EXPECT_EQ(readFile(m_Work / "old.xml"), "old");
}

TEST_F(Cli, TfPrintsLooksUpAndSaves) {
  // --lookup may be repeated and takes lists; the answers cover 0, 4095 and 2048 in the order
  // given.
  const CliResult general =
      runCli({"tf", "--general", "--lookup", "0,4095", "--lookup", "2048", "--save", work("g.xml")});
  ASSERT_EQ(general.status, 0) << general.err;
  EXPECT_TRUE(contains(general.out, "opacity samples: 2\n  0 0\n  1 1\n")) << general.out;
  EXPECT_TRUE(contains(general.out, "interpolation factor: 0.5\n"));
  EXPECT_TRUE(contains(general.out, "back color: #FF0000FF (0, 0, 255)\n"));
  EXPECT_TRUE(contains(general.out, "density 0: opacity 0 red 0 green 0 blue 1\n")) << general.out;
  EXPECT_TRUE(contains(general.out, "density 4095: opacity 1 red 0 green 0 blue 1\n")) << general.out;
  // 2048 / 4095 is 0.50012210 to eight places, while the expected text ends in 13. The check thus
  // pins the program's own rounding, and a change in how it calculates may alter these digits.
  EXPECT_TRUE(contains(general.out, "density 2048: opacity 0.50012213")) << "9 significant digits\n"
                                                                         << general.out;
  ASSERT_TRUE(fs::exists(work("g.xml")));

  // Reading the saved file back prints the same.
  const CliResult reread = runCli({"tf", work("g.xml"), "--lookup", "0,4095,2048"});
  ASSERT_EQ(reread.status, 0) << reread.err;
  EXPECT_EQ(reread.out, general.out);
}

TEST_F(Cli, TfRefusesBadFiles) {
  writeFile(m_Work / "broken.xml", "<Transferfunction functionLength=");
  writeFile(m_Work / "old.xml", "old");
  // broken.txt was never written, so the complaint about its ending shows that the name is checked
  // before the file is looked for. In the last case the function itself is valid, and yet nothing
  // may be printed, so the --save name is checked before any output.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"tf", work("missing.xml")}, "missing.xml"},
      {{"tf", work("broken.xml"), "--save", work("old.xml")}, "broken.xml"},
      {{"tf", work("broken.txt")}, "The choosen file is apparently not a .xml file."},
      {{"tf", "--general", "--save", work("g.txt")}, "The choosen file is apparently not a .xml file."},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments, m_Work.path().string());
    EXPECT_EQ(r.status, 2) << describe(c.arguments, r);
    EXPECT_TRUE(contains(r.err, c.message)) << describe(c.arguments, r);
    EXPECT_TRUE(r.out.empty()) << describe(c.arguments, r);
  }
  // The source could not be read, so the file to be saved over must be as it was.
  EXPECT_EQ(readFile(m_Work / "old.xml"), "old");
  EXPECT_FALSE(fs::exists(m_Work / "g.txt"));
}

TEST_F(Cli, CtrlCCancelsAndWritesNothing) {
  // On a terminal the bar is drawn; the first percentage shown is the moment to press Ctrl-C.
  const fs::path target = m_Work / "cancelled";
  // The bar is drawn only on a terminal, so this cannot use runCli. At size 400 there are 64
  // million voxels to fill, which keeps the program busy well past the first percentage; a much
  // smaller size might be finished before the signal arrives.
  const CliResult r =
      Pramo::Testing::runCliOnTerminalAndInterrupt({"phantom", target.string(), "--size", "400"}, "%");
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, "cancelled")) << r.err;
  // The volume must not appear under its final name, where an incomplete file could be taken for a
  // whole one.
  EXPECT_FALSE(fs::exists(target / "head.dat"));
}

}  // namespace
