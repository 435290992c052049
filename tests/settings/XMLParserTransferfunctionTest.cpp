/*
 * Checks how XMLParser saves a Transferfunction to XML and reads it back, using real files in the
 * fixture's directory. The saving tests compare the written text with expected strings, and some
 * then reload it through a second XMLParser on the same path. The reading tests go the other way:
 * tfFile wraps a fragment in a root element, and the fixture writes it to tf.xml and parses it.
 * Accepted documents are checked through the loaded object, refused ones through the text of the
 * error. DataLoader::DensityScope is shared state that sets the length of a loaded function, so a
 * test that changes it calls ConfigurationDefaults::reset() afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "math/Color.h"
#include "settings/ConfigurationSettings.h"
#include "settings/SettingsTestSupport.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"
#include "volume/Transferfunction.h"

namespace {

using Pramo::Testing::DefaultsTest;
using Pramo::Testing::errorMessage;
using Pramo::Testing::readFile;
using Pramo::Testing::writeFile;
using Pramo::Tools::Color;
using Pramo::Tools::XMLParser;
using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::DataLoader;
using Pramo::Volume::DataStructures::Transferfunction;

// The complete expected output for the general transfer function, compared as one string, so
// spelling, indentation, attribute order and the final line break all count. The back colour
// -16776961 is 0xFF0000FF as a signed 32-bit number, which is opaque blue.
const std::string GENERAL_TF = R"XML(<?xml version="1.0" standalone="no"?>
<!--   This xml-File is built by the Pramo Volume Renderer System.-->
<!--   This xml-File contains all data for a saved transfer function with opactiy and color values.-->
<!--   Please do not change any of the following data to avoid further loading errors!-->
<Transferfunction functionLength="4096">
  <opacitySamples length="2">
    <newElement key="0" value="0" />
    <newElement key="1" value="1" />
  </opacitySamples>
  <colorSamples length="0" />
  <interpolationFactor value="0.5" />
  <backColor value="-16776961" />
</Transferfunction>
)XML";

/// A transfer-function document with the given content below the root.
std::string tfFile(const std::string& n_Content,
                   const std::string& n_Root = "Transferfunction functionLength=\"4096\"") {
  // n_Root may carry attributes, but an end tag may not, so the name is cut at the first space.
  // "Transferfunction functionLength=\"256\"" gives "Transferfunction"; without a space, find
  // returns npos and substr keeps the whole string.
  const std::string rootName = n_Root.substr(0, n_Root.find(' '));
  return "<?xml version=\"1.0\" standalone=\"no\"?>\n<" + n_Root + ">\n" + n_Content + "</" + rootName +
         ">\n";
}

// Gives each test one target file and two ways to feed it text: load for documents that must
// parse, loadError for those that must be refused.
class TransferfunctionFile : public DefaultsTest {
 protected:
  // Overwrites the file on each call, so one test can load several documents in turn.
  std::shared_ptr<Transferfunction> load(const std::string& n_Text) {
    writeFile(path, n_Text);
    return XMLParser(path).load_Transferfunction();
  }
  // Takes the same route as load but returns the message of the failure and drops any parsed
  // result.
  std::string loadError(const std::string& n_Text) {
    writeFile(path, n_Text);
    return errorMessage([&] { XMLParser(path).load_Transferfunction(); });
  }
  // The file name matters: the expected error messages quote tf.xml without its directory. The
  // initializer can use dir because base class members are constructed first.
  std::string path = dir.file("tf.xml");
};

TEST_F(TransferfunctionFile, GeneralTransferIsWrittenExactly) {
  XMLParser(path).save_Transferfunction(Transferfunction::CreateGeneralTransfer(4096));
  EXPECT_EQ(readFile(path), GENERAL_TF);
}

TEST_F(TransferfunctionFile, GeneralTransferReloadsToTheSameArrays) {
  // Already has its frequency arrays filled, so it serves as the reference for the arrays computed
  // on the loaded copy further down.
  const auto general = Transferfunction::CreateGeneralTransfer(4096);
  XMLParser(path).save_Transferfunction(general);
  const auto loaded = XMLParser(path).load_Transferfunction();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FunctionLength(), 4096);
  EXPECT_EQ(loaded->OpacitySamples(), general->OpacitySamples());
  EXPECT_TRUE(loaded->ColorSamples().empty());
  EXPECT_EQ(loaded->InterpolationFactor(), 0.5f);
  EXPECT_EQ(loaded->BackColor().ToArgb(), -16776961);
  // The arrays stay zero until the caller computes them.
  EXPECT_EQ(loaded->OpacityFrequency(), std::vector<float>(4096, 0.0f));
  loaded->calculateOpacityFrequency(4096);
  loaded->calculateColorFrequency(4096);
  EXPECT_EQ(loaded->OpacityFrequency(), general->OpacityFrequency());
  EXPECT_EQ(loaded->ColorFrequency(), general->ColorFrequency());
}

TEST_F(TransferfunctionFile, SamplesFactorAndBackColorRoundTrip) {
  Transferfunction tf(4096);
  // 0.998046875 and 1/3 need more than seven significant digits, so these two show the rounding on
  // saving. The other numbers here are short enough to be written in full.
  tf.OpacitySamples({{0.0f, 0.0f}, {0.25f, 0.998046875f}, {0.5f, 1.0f / 3.0f}, {1.0f, 0.0f}});
  // Colours are stored as signed ARGB integers: opaque red is 0xFFFF0000, written as -65536. The
  // four-argument Color takes alpha first.
  tf.ColorSamples({{0.125f, Color(255, 0, 0).ToArgb()}, {0.75f, Color(128, 10, 20, 30).ToArgb()}});
  tf.InterpolationFactor(0.25f);
  // Alpha 0 with distinct channels reveals a swapped or dropped byte: 1 * 65536 + 2 * 256 + 3 =
  // 66051, the value expected in the file.
  tf.BackColor(Color(0, 1, 2, 3));
  XMLParser(path).save_Transferfunction(tf);

  const std::string text = readFile(path);
  EXPECT_NE(text.find("<newElement key=\"0.25\" value=\"0.9980469\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("<newElement key=\"0.5\" value=\"0.3333333\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("<newElement key=\"0.125\" value=\"-65536\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("<colorSamples length=\"2\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<backColor value=\"66051\" />"), std::string::npos) << text;

  const auto loaded = XMLParser(path).load_Transferfunction();
  EXPECT_EQ(loaded->ColorSamples(), tf.ColorSamples());
  // Compared with the rounded literal, not with tf. For 1/3 this matters, because 0.3333333f is a
  // different float from 1.0f / 3.0f, so comparing the whole opacity tables would fail.
  EXPECT_EQ(loaded->OpacitySamples().at(0.25f), 0.9980469f);
  EXPECT_EQ(loaded->OpacitySamples().at(0.5f), 0.3333333f);
  EXPECT_EQ(loaded->InterpolationFactor(), 0.25f);
  EXPECT_EQ(loaded->BackColor(), Color(0, 1, 2, 3));
}

TEST_F(TransferfunctionFile, FloatsHaveAtMostSevenSignificantDigits) {
  struct Case {
    float value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.5f, "0.5"}, {0.998046875f, "0.9980469"}, {1.0f, "1"},      {0.0f, "0"},
      {0.1f, "0.1"}, {1.0f / 3.0f, "0.3333333"},  {1e-5f, "1e-05"}, {0.75f, "0.75"}};
  Transferfunction tf(4096);
  Transferfunction::OpacitySampleTable samples;
  // Each number is used as both key and value, so one search per case covers the formatting of
  // both attributes. The numbers must stay distinct and within [0, 1], since they are sample
  // positions too.
  for (const auto& c : cases) samples.emplace(c.value, c.value);
  tf.OpacitySamples(samples);
  XMLParser(path).save_Transferfunction(tf);
  const std::string text = readFile(path);
  for (const auto& c : cases) {
    EXPECT_NE(text.find("<newElement key=\"" + c.text + "\" value=\"" + c.text + "\" />"), std::string::npos)
        << c.text << "\n"
        << text;
  }
}

TEST_F(TransferfunctionFile, LenientReadings) {
  // No interpolationFactor and no backColor: factor 0 and transparent black.
  auto tf =
      load(tfFile("<opacitySamples length=\"0\"/><colorSamples length=\"1\"><newElement key=\"0.5\" "
                  "value=\"-65536\"/></colorSamples>\n"));
  EXPECT_EQ(tf->InterpolationFactor(), 0.0f);
  EXPECT_EQ(tf->BackColor(), Color(0, 0, 0, 0));
  tf->calculateColorFrequency(4096);
  // Index 0 lies left of the only colour sample at 0.5, and -65536 is opaque red, hence 1, 0, 0.
  EXPECT_EQ(tf->getColor(0), (std::array<float, 3>{1, 0, 0})) << "factor 0: the right end's colour";

  // functionLength 256 is read but the result takes the current density scope.
  tf = load(tfFile("<opacitySamples length=\"0\"/>", "Transferfunction functionLength=\"256\""));
  EXPECT_EQ(tf->FunctionLength(), 4096);
  EXPECT_EQ(tf->OpacityFrequency().size(), 4096u);
  // This static value outlives the load, so it is reset before the next documents are read.
  DataLoader::DensityScope = 256;
  tf = load(tfFile("", "Transferfunction"));
  EXPECT_EQ(tf->FunctionLength(), 256);
  ConfigurationDefaults::reset();

  // A shorter length leaves the remaining samples unread; a missing length reads as 0.
  tf =
      load(tfFile("<opacitySamples length=\"1\"><newElement key=\"0\" value=\"0.5\"/>"
                  "<newElement key=\"1\" value=\"1\"/></opacitySamples><colorSamples>"
                  "<newElement key=\"0.5\" value=\"1\"/></colorSamples>"));
  EXPECT_EQ(tf->OpacitySamples(), (Transferfunction::OpacitySampleTable{{0.0f, 0.5f}}));
  EXPECT_TRUE(tf->ColorSamples().empty());

  // Attributes are taken by position: value before key swaps them.
  tf =
      load(tfFile("<opacitySamples length=\"1\"><newElement value=\"0.25\" key=\"0.75\"/></opacitySamples>"
                  "<interpolationFactor other=\"0.75\"/>"));
  // The first attribute, 0.25, becomes the position and the second, 0.75, the opacity, whatever
  // they are called. The factor is likewise read from an attribute named other.
  EXPECT_EQ(tf->OpacitySamples(), (Transferfunction::OpacitySampleTable{{0.25f, 0.75f}}));
  EXPECT_EQ(tf->InterpolationFactor(), 0.75f);

  // A repeated list replaces the earlier one.
  tf =
      load(tfFile("<opacitySamples length=\"1\"><newElement key=\"0\" value=\"1\"/></opacitySamples>"
                  "<opacitySamples length=\"1\"><newElement key=\"1\" value=\"1\"/></opacitySamples>"));
  // Merging the lists would also leave a sample at position 0.
  EXPECT_EQ(tf->OpacitySamples(), (Transferfunction::OpacitySampleTable{{1.0f, 1.0f}}));
}

TEST_F(TransferfunctionFile, RefusedFilesNameTheFileAndTheProblem) {
  const std::string prefix = "An error during reading tf.xml has occured.\n ";
  // The declared length is independent of the entries passed in, so a case can make the two
  // disagree.
  const auto opacity = [](const std::string& entries, const std::string& length = "1") {
    return tfFile("<opacitySamples length=\"" + length + "\">" + entries + "</opacitySamples>\n");
  };
  struct Case {
    const char* description;
    std::string text;
    std::string expected;
  };
  // Each message is compared in full. Samples are counted by node, so a comment after the first
  // entry is taken as sample 2, and with too few entries the end tag is. Duplicate positions are
  // found by number, so 0.5 and 0.50 collide, while the message quotes the text as written.
  // 4294967295 exceeds the signed 32-bit maximum of 2147483647, so a colour must be given in its
  // signed form. A wrong root gets its own message without the prefix.
  const std::vector<Case> cases = {
      {"root configuration", "<configuration/>",
       "The file tf.xml is not a valid Pramo transfer function file!"},
      {"a comment between the entries",
       opacity("<newElement key=\"0\" value=\"0\"/><!-- x --><newElement key=\"1\" value=\"1\"/>", "2"),
       prefix + "The sample 2 of <opacitySamples> (a comment) has no key attribute."},
      {"length beyond the entries", opacity("<newElement key=\"0\" value=\"0\"/>", "2"),
       prefix + "The sample 2 of <opacitySamples> (the end tag of <opacitySamples>) has no key attribute."},
      {"an entry without value", opacity("<newElement key=\"0\"/>"),
       prefix + "The sample 1 of <opacitySamples> (<newElement>) has no value attribute."},
      {"duplicate keys",
       opacity("<newElement key=\"0.5\" value=\"0\"/><newElement key=\"0.50\" value=\"1\"/>", "2"),
       prefix + "The list <opacitySamples> holds two samples with the position \"0.50\"."},
      {"position above 1", opacity("<newElement key=\"1.5\" value=\"0\"/>"),
       prefix + "The sample position \"1.5\" in <opacitySamples> lies outside [0, 1]."},
      {"negative position",
       tfFile("<colorSamples length=\"1\"><newElement key=\"-0.1\" value=\"0\"/></colorSamples>"),
       prefix + "The sample position \"-0.1\" in <colorSamples> lies outside [0, 1]."},
      {"position not finite", opacity("<newElement key=\"nan\" value=\"0\"/>"),
       prefix + "The sample position \"nan\" in <opacitySamples> is not a finite number."},
      {"position not a number", opacity("<newElement key=\"0,5\" value=\"0\"/>"),
       prefix + "The sample position \"0,5\" in <opacitySamples> is not a valid number."},
      {"opacity not finite", opacity("<newElement key=\"0.5\" value=\"inf\"/>"),
       prefix + "The sample value \"inf\" in <opacitySamples> is not a finite number."},
      {"colour not an integer",
       tfFile("<colorSamples length=\"1\"><newElement key=\"0\" value=\"red\"/></colorSamples>"),
       prefix + "The sample value \"red\" in <colorSamples> is not a valid integer."},
      {"colour overflow",
       tfFile("<colorSamples length=\"1\"><newElement key=\"0\" value=\"4294967295\"/></colorSamples>"),
       prefix +
           "The sample value \"4294967295\" in <colorSamples> is either too large or too small for a 32-bit "
           "signed integer."},
      {"bad length", tfFile("<opacitySamples length=\"two\"/>"),
       prefix + "The length \"two\" of <opacitySamples> is not a valid integer."},
      {"bad functionLength", tfFile("", "Transferfunction functionLength=\"x\""),
       prefix + "The functionLength \"x\" is not a valid integer."},
      {"factor without attribute", tfFile("<interpolationFactor/>"),
       prefix + "The element <interpolationFactor> has no value attribute."},
      {"factor not finite", tfFile("<interpolationFactor value=\"nan\"/>"),
       prefix + "The interpolation factor \"nan\" is not a finite number."},
      {"back colour not an integer", tfFile("<backColor value=\"0.5\"/>"),
       prefix + "The back colour \"0.5\" is not a valid integer."},
      // Not well-formed, although the XML parser itself lets these pass.
      {"a second root element", tfFile("") + "<Transferfunction/>\n",
       prefix + "There are multiple root elements (a second one is <Transferfunction>)."},
      {"an attribute given twice", opacity("<newElement key=\"0.25\" key=\"0.5\"/>"),
       prefix + "The element <newElement> has the attribute key twice."},
  };
  for (const auto& c : cases) EXPECT_EQ(loadError(c.text), c.expected) << c.description;

  // The list is closed by the wrong end tag. Only the prefix and the presence of an offset are
  // checked, which leaves the parser's own wording open.
  const std::string malformed = loadError("<Transferfunction><opacitySamples></Transferfunction>");
  EXPECT_EQ(malformed.rfind(prefix, 0), 0u) << malformed;
  EXPECT_NE(malformed.find("at offset"), std::string::npos) << malformed;
  // The backslash path shows that the folder part is removed from the name in the message.
  EXPECT_EQ(errorMessage([&] { XMLParser("C:\\tf\\gone.xml").load_Transferfunction(); }),
            "An error during reading gone.xml has occured.\n File was not found.");
}

TEST_F(TransferfunctionFile, SavingIsAtomic) {
  writeFile(path, "old");
  // A directory occupies the target name, which makes this save fail. Only the start of the
  // message is compared, leaving the reason after the colon open.
  const std::string folder = dir.file("folder.xml");
  std::filesystem::create_directory(folder);
  const auto general = Transferfunction::CreateGeneralTransfer(16);
  const std::string message = errorMessage([&] { XMLParser(folder).save_Transferfunction(general); });
  EXPECT_EQ(message.rfind("The file folder.xml could not be written: ", 0), 0u) << message;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The null pointer must be refused before the existing file is touched, which the check for
  // "old" confirms.
  EXPECT_EQ(errorMessage([&] { XMLParser(path).save_Transferfunction(std::shared_ptr<Transferfunction>()); }),
            "The file tf.xml could not be written: no transfer function.");
  EXPECT_EQ(readFile(path), "old");

  // The two expected entries are tf.xml and folder.xml. Counting comes after both failed saves, so
  // a leftover from either would raise the number.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "no temporary file is left behind";

  // A valid save to the same path must still replace the existing content.
  XMLParser(path).save_Transferfunction(general);
  EXPECT_NE(readFile(path), "old");
}

}  // namespace
