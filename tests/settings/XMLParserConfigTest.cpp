/*
 * Writes and reads configuration files in a temporary folder and checks the text, the messages and
 * the loader's class-level values. Saving turns 37 typed values into text in a fixed order;
 * loading carries entries of known sections into static members of DataLoader. The whole process
 * shares those members, so the fixture resets them around a test, and loops whose cases change
 * them reset them again for each case. A refused file has to give its exact message and leave a
 * snapshot of the values as it was. The closing tests cover locales and the replacement of an
 * existing file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "settings/ConfigurationSettings.h"
#include "settings/SettingsTestSupport.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Testing::defaultsSnapshot;
using Pramo::Testing::DefaultsTest;
using Pramo::Testing::errorMessage;
using Pramo::Testing::readFile;
using Pramo::Testing::writeFile;
using Pramo::Tools::Color;
using Pramo::Tools::XMLParser;
using Pramo::Volume::ConfigurationDefaults;
using Pramo::Volume::DataLoader;

/// What the writer produces for the built-in start values of every control.
const std::string BUILTIN_CONFIG = R"XML(<?xml version="1.0" standalone="no"?>
<!--   This xml-File is built by the Pramo Volume Renderer System.-->
<!--   All default values for the initialization of Pramo ares saved in this file.-->
<!--   For changing specific values please mind the correct value format!-->
<configuration>
  <appSettings>
    <add key="grayLevels" value="4096" />
    <add key="dataFileDirectory" value="" />
    <add key="maskFileDirectory" value="" />
    <add key="transFuncFileDirectory" value="" />
    <add key="configFileDirectory" value="" />
    <add key="maxUsableMemory" value="300" />
  </appSettings>
  <phongShadingSettings>
    <!--  The ambient value must be between 0.0 and 1.0 -->
    <add key="ambient" value="0.5" />
    <!--  The diffuse value must be between 0.0 and 1.0 -->
    <add key="diffuse" value="0.8" />
    <!--  The specular value must be between 0.0 and 1.0 -->
    <add key="specular" value="0.5" />
    <add key="spExponent" value="10" />
  </phongShadingSettings>
  <optimationSettings>
    <!--  The samplingDistance value must be between 0.0 and 1.0 -->
    <add key="samplingDistance" value="0.7" />
    <!--  The gradientThreshold value must be between 0.0 and 1.0 -->
    <add key="gradientThreshold" value="0.01" />
    <!--  The opacityThreshold value must be between 0.0 and 1.0 -->
    <add key="opacityThreshold" value="1" />
  </optimationSettings>
  <depthCueingSettings>
    <!--  The K1 value must be between 0.01 and 1.0 -->
    <add key="K1" value="1" />
    <!--  The K2 value must be between 0.0 and 1.0 -->
    <add key="K2" value="0" />
  </depthCueingSettings>
  <mipSettings>
    <!--  The mipThreshold value must be between 0 and 255 -->
    <add key="mipThreshold" value="255" />
    <!--  The mipColorRed value must be between 0 and 255 -->
    <add key="mipColorRed" value="255" />
    <!--  The mipColorGreen value must be between 0 and 255 -->
    <add key="mipColorGreen" value="255" />
    <!--  The mipColorBlue value must be between 0 and 255 -->
    <add key="mipColorBlue" value="255" />
  </mipSettings>
  <contourSettings>
    <!--  The contourThreshold value must be between 0.0 and 1.0 -->
    <add key="contourThreshold" value="1" />
    <!--  The contourGradientThreshold value must be between 0.0 and 1.0 -->
    <add key="contourGradientThreshold" value="0.4" />
    <add key="contourExponent" value="4" />
    <!--  The ContourKTF value must be between 0.0 and 1.0 -->
    <add key="ContourKTF" value="0.5" />
    <!--  The contourColorRed value must be between 0 and 255 -->
    <add key="contourColorRed" value="255" />
    <!--  The contourColorGreen value must be between 0 and 255 -->
    <add key="contourColorGreen" value="255" />
    <!--  The contourColorBlue value must be between 0 and 255 -->
    <add key="contourColorBlue" value="255" />
  </contourSettings>
  <toneSettings>
    <!--  The toneThreshold value must be between 0.0 and 1.0 -->
    <add key="toneThreshold" value="1" />
    <!--  The toneMagnitudeThreshold value must be between 0.0 and 1.0 -->
    <add key="toneMagnitudeThreshold" value="0.2" />
    <!--  The toneKWarm value must be between 0.0 and 1.0 -->
    <add key="toneKWarm" value="0.5" />
    <!--  The toneKCold value must be between 0.0 and 1.0 -->
    <add key="toneKCold" value="0.5" />
    <!--  The ToneKTF value must be between 0.0 and 1.0 -->
    <add key="ToneKTF" value="0.5" />
    <!--  The toneWarmRed value must be between 0 and 255 -->
    <add key="toneWarmRed" value="255" />
    <!--  The toneWarmGreen value must be between 0 and 255 -->
    <add key="toneWarmGreen" value="255" />
    <!--  The toneWarmBlue value must be between 0 and 255 -->
    <add key="toneWarmBlue" value="0" />
    <!--  The toneColdRed value must be between 0 and 255 -->
    <add key="toneColdRed" value="0" />
    <!--  The toneColdGreen value must be between 0 and 255 -->
    <add key="toneColdGreen" value="0" />
    <!--  The toneColdBlue value must be between 0 and 255 -->
    <add key="toneColdBlue" value="255" />
  </toneSettings>
</configuration>
)XML";

/// A configuration document with the given sections below the root.
std::string config(const std::string& n_Sections) {
  // The sections are put in as they are, without escaping, so a caller can also pass text or
  // entries that the parser has to refuse.
  return "<?xml version=\"1.0\" standalone=\"no\"?>\n<configuration>\n" + n_Sections + "</configuration>\n";
}

// The message for a value that is no number or lies outside the range allowed for its key. It has
// the file name without the folder, and its wording must match the parser's letter by letter.
std::string formatMessage(const std::string& n_File, const std::string& n_Key) {
  return "An error during reading " + n_File + " has occured.\n The format of the " + n_Key +
         " value is not correct.";
}

// Gives a test one file path to write and load. What a load leaves in the static members is undone
// by the base class before the next test, so the tests do not depend on their order.
class ConfigFile : public DefaultsTest {
 protected:
  /// Writes n_Text to c.xml and loads it.
  void load(const std::string& n_Text) {
    writeFile(path, n_Text);
    XMLParser(path).load_ConfigFile();
  }
  // Differs from load in that it expects a refusal and hands back its message. The file is written
  // outside the guarded call, so a failure to write it is not taken for the parser's answer.
  std::string loadError(const std::string& n_Text) {
    writeFile(path, n_Text);
    return errorMessage([&] { XMLParser(path).load_ConfigFile(); });
  }
  // The initializer uses the folder of the base class, which is constructed before the members of
  // this class.
  std::string path = dir.file("c.xml");
};

TEST_F(ConfigFile, WriterProducesTheExactBytesForTheStartValues) {
  // The start values are computed from the loader's current class-level values, so the exact text
  // depends on the reset done before the test.
  XMLParser(path).save_ConfigFile(XMLParser::CreateStartConfigValues());
  EXPECT_EQ(readFile(path), BUILTIN_CONFIG);
}

TEST_F(ConfigFile, ShippedConfigIsWhatTheWriterProducesAndLoads) {
  // The source folder is a text that the build defines, so the test reads the file in the source
  // tree and not a copy.
  const std::string shipped = std::string(PRAMO_SOURCE_DIR) + "/config/config.xml";
  XMLParser(path).save_ConfigFile(XMLParser::CreateStartConfigValues());
  EXPECT_EQ(readFile(shipped), readFile(path));

  // The file holds the built-in values and the loader has just been reset to them, so loading it
  // must leave the snapshot as it was.
  const std::string before = defaultsSnapshot();
  XMLParser(shipped).load_ConfigFile();
  EXPECT_EQ(defaultsSnapshot(), before);
}

TEST_F(ConfigFile, StartValuesOfTheBuiltInDefaults) {
  // In the order of the file, which is also the order of the keys. Later tests use these
  // positions: 10 is the sampling distance, 19 the contour threshold and 26 the tone threshold.
  const std::vector<std::string> expected = {
      "4096", "",    "",    "",    "",    "300", "0.5", "0.8", "0.5", "10",  "0.7", "0.01", "1",
      "1",    "0",   "255", "255", "255", "255", "1",   "0.4", "4",   "0.5", "255", "255",  "255",
      "1",    "0.2", "0.5", "0.5", "0.5", "255", "255", "0",   "0",   "0",   "255"};
  const auto values = XMLParser::CreateStartConfigValues();
  // Has to stop the test on a mismatch, since the loop uses the same index for the values, the
  // expected texts and the keys.
  ASSERT_EQ(values.size(), XMLParser::CONFIGVALUECOUNT);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(XMLParser::formatConfigValue(values[i]), expected[i]) << XMLParser::CONFIGKEYS[i];
  }
  // The sampling distance and the two thresholds come from track bars as floats.
  EXPECT_TRUE(std::holds_alternative<float>(values[10]));
  // The type decides the text: 0.7 held as a float is written as 0.7, while the same number
  // widened to a double would be written as 0.699999988079071.
  EXPECT_TRUE(std::holds_alternative<float>(values[19]));
  EXPECT_TRUE(std::holds_alternative<float>(values[26]));
}

TEST_F(ConfigFile, StartValuesGoThroughTheControlsConversions) {
  // The setter is a plain function pointer, which a lambda without captures converts to. The
  // position is the index in the list of start values, as in the test above.
  struct Case {
    const char* description;
    void (*set)();
    size_t position;
    std::string expected;
  };
  // The sampling track counts tenths and the other two count hundredths: 0.25 * 10 = 2.5 goes to 2
  // and is written as 0.2, and 0.125 * 100 = 12.5 goes to 12 and is written as 0.12. Both inputs
  // are exact in binary, so they are real ties and would show rounding half up as 0.3 and 0.13.
  const std::vector<Case> cases = {
      {"sampling track round(2.5) = 2 (ties to even)", [] { DataLoader::Default_SamplingDistance = 0.25f; },
       10, "0.2"},
      {"sampling track below its minimum 1", [] { DataLoader::Default_SamplingDistance = 0.04f; }, 10, "0.1"},
      {"contour track round(12.5) = 12", [] { DataLoader::Default_ContourThreshold = 0.125f; }, 19, "0.12"},
      {"tone track round(33.3) = 33", [] { DataLoader::Default_ToneThreshold = 0.333f; }, 26, "0.33"},
      {"numeric field keeps 7 significant digits", [] { DataLoader::Default_Ambient = 0.123456789f; }, 6,
       "0.1234568"},
      {"K1 field starts at 0.1", [] { DataLoader::Default_K1DepthCueing = 0.05f; }, 13, "0.1"},
      {"contour exponent field starts at 1", [] { DataLoader::Default_ContourExponent = 0; }, 21, "1"},
      {"MIP track value", [] { DataLoader::Default_MipThreshold = 4095; }, 15, "4095"},
      {"density scope as it is", [] { DataLoader::DensityScope = 256; }, 0, "256"},
      {"directories as they are", [] { DataLoader::Default_MaskFileDirectory = "/data/masks"; }, 2,
       "/data/masks"},
      {"colour components", [] { DataLoader::Default_ToneColdColor = Color(1, 2, 3); }, 35, "2"},
  };
  for (const auto& c : cases) {
    // Without the reset, a value set by one case would still be there in the next.
    ConfigurationDefaults::reset();
    c.set();
    EXPECT_EQ(XMLParser::formatConfigValue(XMLParser::CreateStartConfigValues()[c.position]), c.expected)
        << c.description;
  }
}

TEST_F(ConfigFile, ValuesAreWrittenAsTheShortestTextOfTheirType) {
  struct Case {
    XMLParser::ConfigValue value;
    std::string expected;
  };
  // The literals pick the type held by the value, so 0.1 and 0.8 go through the double path and
  // 0.7f and 1.0f through the float path. A whole number loses its decimal point, and a small one
  // gets an exponent of two digits.
  const std::vector<Case> cases = {{int64_t{4096}, "4096"},
                                   {int64_t{-7}, "-7"},
                                   {0.7f, "0.7"},
                                   {1.0f, "1"},
                                   {0.1, "0.1"},
                                   {0.8, "0.8"},
                                   {1e-7f, "1e-07"},
                                   {std::string("a b"), "a b"}};
  for (const auto& c : cases) EXPECT_EQ(XMLParser::formatConfigValue(c.value), c.expected) << c.expected;
}

TEST_F(ConfigFile, SavedValuesReadBackExceptTheDensityScope) {
  // The numbers differ from one another and from the built-in ones, so an entry that is skipped or
  // stored in a neighbour's place is noticed. The third directory has characters that XML must
  // escape, and the fourth has a backslash, which must come back unchanged.
  XMLParser::ConfigValues values = {int64_t{256},
                                    std::string("/d"),
                                    std::string("/m"),
                                    std::string("/t & <x>"),
                                    std::string("C:\\c"),
                                    int64_t{512},
                                    0.25,
                                    0.75,
                                    0.125,
                                    int64_t{42},
                                    0.3f,
                                    0.05,
                                    0.9,
                                    0.01,
                                    0.5,
                                    int64_t{4095},
                                    int64_t{1},
                                    int64_t{2},
                                    int64_t{3},
                                    0.6f,
                                    0.35,
                                    int64_t{-3},
                                    0.45,
                                    int64_t{4},
                                    int64_t{5},
                                    int64_t{6},
                                    0.15f,
                                    0.65,
                                    0.55,
                                    0.95,
                                    0.85,
                                    int64_t{7},
                                    int64_t{8},
                                    int64_t{9},
                                    int64_t{10},
                                    int64_t{11},
                                    int64_t{12}};
  XMLParser(path).save_ConfigFile(values);
  // A second parser object does the reading, so the values can come from nowhere but the file.
  XMLParser(path).load_ConfigFile();

  // The file says 256, yet the scope keeps the 4096 of the reset, because the writer's key for it
  // is not one that the reader takes.
  EXPECT_EQ(DataLoader::DensityScope, 4096) << "grayLevels is not read back";
  EXPECT_EQ(DataLoader::Default_DataFileDirectory, "/d");
  EXPECT_EQ(DataLoader::Default_MaskFileDirectory, "/m");
  EXPECT_EQ(DataLoader::Default_TransFuncFileDirectory, "/t & <x>");
  EXPECT_EQ(DataLoader::Default_ConfigFileDirectory, "C:\\c");
  EXPECT_EQ(DataLoader::MaxUsableMemory, 512);
  // Was saved as a double and is stored as a float. The comparisons below use float literals,
  // since a double such as 0.05 is not equal to its float.
  EXPECT_EQ(DataLoader::Default_Ambient, 0.25f);
  EXPECT_EQ(DataLoader::Default_Diffuse, 0.75f);
  EXPECT_EQ(DataLoader::Default_Specular, 0.125f);
  EXPECT_EQ(DataLoader::Default_SpExponent, 42);
  EXPECT_EQ(DataLoader::Default_SamplingDistance, 0.3f);
  EXPECT_EQ(DataLoader::Default_GradientThreshold, 0.05f);
  EXPECT_EQ(DataLoader::Default_OpacityThreshold, 0.9f);
  EXPECT_EQ(DataLoader::Default_K1DepthCueing, 0.01f);
  EXPECT_EQ(DataLoader::Default_K2DepthCueing, 0.5f);
  EXPECT_EQ(DataLoader::Default_MipThreshold, 4095);
  EXPECT_EQ(DataLoader::Default_MipColor, Color(1, 2, 3));
  EXPECT_EQ(DataLoader::Default_ContourThreshold, 0.6f);
  EXPECT_EQ(DataLoader::Default_ContourGradientThreshold, 0.35f);
  // The reader takes a negative exponent, while the control for it starts at 1. The end of this
  // test depends on that difference.
  EXPECT_EQ(DataLoader::Default_ContourExponent, -3);
  EXPECT_EQ(DataLoader::Default_ContourKTF, 0.45f);
  EXPECT_EQ(DataLoader::Default_ContourColor, Color(4, 5, 6));
  EXPECT_EQ(DataLoader::Default_ToneThreshold, 0.15f);
  EXPECT_EQ(DataLoader::Default_ToneMagnitudeThreshold, 0.65f);
  EXPECT_EQ(DataLoader::Default_ToneKWarm, 0.55f);
  EXPECT_EQ(DataLoader::Default_ToneKCold, 0.95f);
  EXPECT_EQ(DataLoader::Default_ToneKTF, 0.85f);
  EXPECT_EQ(DataLoader::Default_ToneWarmColor, Color(7, 8, 9));
  EXPECT_EQ(DataLoader::Default_ToneColdColor, Color(10, 11, 12));

  // The start values of the controls loaded from that file write the same file again.
  const std::string again = dir.file("again.xml");
  // The start values pass through the controls' limits before they are saved, so the exponent of
  // -3 loaded above goes into the second file as 1. By the same limits, the K1 of 0.01 is raised
  // to 0.1.
  XMLParser(again).save_ConfigFile(XMLParser::CreateStartConfigValues());
  XMLParser(again).load_ConfigFile();
  EXPECT_EQ(DataLoader::Default_ContourExponent, 1) << "the exponent field starts at its minimum";
}

TEST_F(ConfigFile, AcceptedFiles) {
  struct Case {
    const char* description;
    std::string text;
    // The snapshot from before the load is passed in for the case that must change nothing; the
    // others compare with fixed values.
    bool (*check)(const std::string& before);
  };
  const std::vector<Case> cases = {
      {"only the root changes nothing", "<configuration/>",
       [](const std::string& before) { return defaultsSnapshot() == before; }},
      {"K1 0.01 is accepted",
       config("<depthCueingSettings><add key=\"K1\" value=\"0.01\"/></depthCueingSettings>"),
       [](const std::string&) { return DataLoader::Default_K1DepthCueing == 0.01f; }},
      {"mipThreshold 4095 is accepted",
       config("<mipSettings><add key=\"mipThreshold\" value=\"4095\"/></mipSettings>"),
       [](const std::string&) { return DataLoader::Default_MipThreshold == 4095; }},
      {"a MIP section without colours sets black",
       config("<mipSettings><add key=\"mipThreshold\" value=\"10\"/></mipSettings>"),
       [](const std::string&) {
         // A colour is put together from three components whenever its section is read. The
         // built-in white is therefore replaced by black even though no component was given.
         return DataLoader::Default_MipColor == Color(0, 0, 0) && DataLoader::Default_MipThreshold == 10;
       }},
      {"a missing component is 0",
       config("<toneSettings><add key=\"toneWarmGreen\" value=\"7\"/></toneSettings>"),
       [](const std::string&) {
         // Both colours belong to the section. The warm one goes from (255, 255, 0) to (0, 7, 0),
         // and the cold one from (0, 0, 255) to black, although no key names it.
         return DataLoader::Default_ToneWarmColor == Color(0, 7, 0) &&
                DataLoader::Default_ToneColdColor == Color(0, 0, 0);
       }},
      {"value before key: the value is taken as the key and ignored",
       config("<phongShadingSettings><add value=\"0.3\" key=\"ambient\"/></phongShadingSettings>"),
       [](const std::string&) { return DataLoader::Default_Ambient == 0.5f; }},
      {"value before key: a value that names a key is misread",
       config("<phongShadingSettings><add value=\"ambient\" key=\"0.25\"/></phongShadingSettings>"),
       [](const std::string&) { return DataLoader::Default_Ambient == 0.25f; }},
      {"grayLevels does not set the density scope",
       config("<appSettings><add key=\"grayLevels\" value=\"256\"/></appSettings>"),
       [](const std::string&) { return DataLoader::DensityScope == 4096; }},
      {"densityScope does", config("<appSettings><add key=\"densityScope\" value=\"256\"/></appSettings>"),
       [](const std::string&) { return DataLoader::DensityScope == 256; }},
      {"comments in sections are skipped, unknown keys ignored",
       config("<phongShadingSettings><!-- x --><add key=\"Ambient\" value=\"oops\"/>"
              "<add key=\"diffuse\" value=\"0.125\"/></phongShadingSettings>"),
       [](const std::string&) {
         // Keys are compared with their case, so "Ambient" is an unknown key and its value "oops"
         // is never read as a number.
         return DataLoader::Default_Diffuse == 0.125f && DataLoader::Default_Ambient == 0.5f;
       }},
      {"keys are known only in their own section",
       config("<appSettings><add key=\"ambient\" value=\"0.25\"/></appSettings>"),
       [](const std::string&) { return DataLoader::Default_Ambient == 0.5f; }},
      {"sections in any order, nested anywhere; a repeated section wins later",
       config("<other><optimationSettings><add key=\"samplingDistance\" "
              "value=\"0.25\"/></optimationSettings></other>"
              "<optimationSettings><add key=\"samplingDistance\" value=\"0.5\"/></optimationSettings>"),
       [](const std::string&) { return DataLoader::Default_SamplingDistance == 0.5f; }},
      {"blanks, a plus sign and an exponent are numbers",
       config("<phongShadingSettings><add key=\"ambient\" value=\" +2.5e-1 \"/>"
              "<add key=\"spExponent\" value=\"+999\"/></phongShadingSettings>"),
       [](const std::string&) {
         // The text " +2.5e-1 " is 0.25. The 999 is the largest specular exponent taken, as 1000
         // is refused in the next test.
         return DataLoader::Default_Ambient == 0.25f && DataLoader::Default_SpExponent == 999;
       }},
      {"-0 is a 16-bit unsigned zero",
       config("<appSettings><add key=\"maxUsableMemory\" value=\"-0\"/></appSettings>"),
       [](const std::string&) { return DataLoader::MaxUsableMemory == 0; }},
      {"the contour exponent takes any 32-bit value",
       config("<contourSettings><add key=\"contourExponent\" value=\"-2147483648\"/></contourSettings>"),
       [](const std::string&) { return DataLoader::Default_ContourExponent == INT32_MIN; }},
  };
  for (const auto& c : cases) {
    ConfigurationDefaults::reset();
    // Taken after the reset, so it holds the built-in values and nothing of the case before.
    const std::string before = defaultsSnapshot();
    ASSERT_NO_THROW(load(c.text)) << c.description;
    EXPECT_TRUE(c.check(before)) << c.description;
  }
}

TEST_F(ConfigFile, RefusedFilesNameTheFileAndTheProblem) {
  // Ends in "The " because the messages for overflow go on with the key. The cases that need
  // another sentence cut off these last four characters and add their own.
  const std::string overflow = "An error during reading c.xml has occured.\n The ";
  struct Case {
    const char* description;
    std::string text;
    std::string expected;
  };
  const auto phong = [](const std::string& entries) {
    return config("<phongShadingSettings>" + entries + "</phongShadingSettings>");
  };
  // Two kinds of refusal meet here. An integer that fits its type but not its range gives the
  // format message, as 1000 does for spExponent; one that does not fit the type gives the overflow
  // message, as 40000 does beyond the 16-bit limit of 32767. A float that is too large, 1e400,
  // gets the format message all the same.
  const std::vector<Case> cases = {
      {"wrong root", "<Transferfunction/>", "The file c.xml is not a valid Pramo configuration file!"},
      {"ambient 1.5", phong("<add key=\"ambient\" value=\"1.5\"/>"), formatMessage("c.xml", "ambient")},
      {"not a number", phong("<add key=\"diffuse\" value=\"0,5\"/>"), formatMessage("c.xml", "diffuse")},
      {"NaN", phong("<add key=\"specular\" value=\"nan\"/>"), formatMessage("c.xml", "specular")},
      {"empty", phong("<add key=\"specular\" value=\"\"/>"), formatMessage("c.xml", "specular")},
      {"float too large", phong("<add key=\"specular\" value=\"1e400\"/>"),
       formatMessage("c.xml", "specular")},
      {"spExponent 1000", phong("<add key=\"spExponent\" value=\"1000\"/>"),
       formatMessage("c.xml", "spExponent")},
      {"spExponent 1.5", phong("<add key=\"spExponent\" value=\"1.5\"/>"),
       formatMessage("c.xml", "spExponent")},
      {"spExponent overflow", phong("<add key=\"spExponent\" value=\"40000\"/>"),
       overflow + "spExponent value \"40000\" is either too large or too small for a 16-bit signed integer."},
      {"K1 0.009", config("<depthCueingSettings><add key=\"K1\" value=\"0.009\"/></depthCueingSettings>"),
       formatMessage("c.xml", "K1")},
      {"sampling distance above 1",
       config("<optimationSettings><add key=\"samplingDistance\" value=\"1.2\"/></optimationSettings>"),
       formatMessage("c.xml", "samplingDistance")},
      {"mipThreshold 4096", config("<mipSettings><add key=\"mipThreshold\" value=\"4096\"/></mipSettings>"),
       formatMessage("c.xml", "mipThreshold")},
      {"colour 256", config("<toneSettings><add key=\"toneColdBlue\" value=\"256\"/></toneSettings>"),
       formatMessage("c.xml", "toneColdBlue")},
      {"densityScope 70000", config("<appSettings><add key=\"densityScope\" value=\"70000\"/></appSettings>"),
       overflow +
           "densityScope value \"70000\" is either too large or too small for a 16-bit unsigned integer."},
      {"maxUsableMemory -1", config("<appSettings><add key=\"maxUsableMemory\" value=\"-1\"/></appSettings>"),
       overflow +
           "maxUsableMemory value \"-1\" is either too large or too small for a 16-bit unsigned integer."},
      {"contourExponent beyond 64 bits",
       config("<contourSettings><add key=\"contourExponent\" "
              "value=\"99999999999999999999\"/></contourSettings>"),
       overflow +
           "contourExponent value \"99999999999999999999\" is either too large or too small for a 32-bit "
           "signed integer."},
      {"missing value attribute", phong("<add key=\"ambient\"/>"),
       overflow.substr(0, overflow.size() - 4) +
           "The entry <add> in the section phongShadingSettings has no value "
           "attribute."},
      {"missing both attributes", config("<toneSettings><add/></toneSettings>"),
       overflow.substr(0, overflow.size() - 4) +
           "The entry <add> in the section toneSettings has no key attribute."},
      {"text in a section", config("<mipSettings>255</mipSettings>"),
       overflow.substr(0, overflow.size() - 4) +
           "The entry text in the section mipSettings has no key attribute."},
  };
  for (const auto& c : cases) {
    ConfigurationDefaults::reset();
    const std::string before = defaultsSnapshot();
    // The message has just c.xml, although the parser was given the full path in the temporary
    // folder.
    EXPECT_EQ(loadError(c.text), c.expected) << c.description;
    EXPECT_EQ(defaultsSnapshot(), before) << c.description;
  }
}

TEST_F(ConfigFile, AFailedReadKeepsEveryValueFromBeforeTheRead) {
  // Differs from the built-in 0.8 and from the 0.25 in the file, so the test can tell a value that
  // was kept from one that was reset or read.
  DataLoader::Default_Diffuse = 0.125f;
  const std::string before = defaultsSnapshot();
  // The bad entry comes last. The directory, the colour and the diffuse value before it are valid,
  // so values stored as they are read would already have changed.
  const std::string text = config(
      "<appSettings><add key=\"dataFileDirectory\" value=\"/new\"/></appSettings>"
      "<mipSettings><add key=\"mipColorRed\" value=\"9\"/></mipSettings>"
      "<phongShadingSettings><add key=\"diffuse\" value=\"0.25\"/><add key=\"ambient\" value=\"1.5\"/>"
      "</phongShadingSettings>");
  EXPECT_EQ(loadError(text), formatMessage("c.xml", "ambient"));
  EXPECT_EQ(defaultsSnapshot(), before);
  EXPECT_EQ(DataLoader::Default_Diffuse, 0.125f);
  EXPECT_EQ(DataLoader::Default_DataFileDirectory, "");
}

TEST_F(ConfigFile, UnreadableFilesGiveTheParsersMessage) {
  const std::string malformed = loadError("<configuration><appSettings></configuration>");
  // Compares the beginning alone, since the parser's own description follows it. Of that, the test
  // asks merely that it gives an offset.
  EXPECT_EQ(malformed.rfind("An error during reading c.xml has occured.\n ", 0), 0u) << malformed;
  EXPECT_NE(malformed.find("at offset"), std::string::npos) << malformed;

  const std::string empty = loadError("");
  EXPECT_NE(empty.find("c.xml"), std::string::npos) << empty;

  // Documents the XML parser accepts although they are not well-formed; nothing of them is read.
  struct Case {
    const char* description;
    std::string text;
    std::string problem;
  };
  // Both texts are built so that reading them would show. The second root holds a valid ambient of
  // 0.25, and the repeated attribute would give ambient 0.25 if the two were taken by their place,
  // first as key and second as value.
  const std::vector<Case> notWellFormed = {
      {"a second root element",
       "<configuration/><phongShadingSettings><add key=\"ambient\" value=\"0.25\"/></phongShadingSettings>",
       "There are multiple root elements (a second one is <phongShadingSettings>)."},
      {"an attribute given twice",
       config("<phongShadingSettings><add key=\"ambient\" key=\"0.25\"/></phongShadingSettings>"),
       "The element <add> has the attribute key twice."},
  };
  for (const auto& c : notWellFormed) {
    EXPECT_EQ(loadError(c.text), "An error during reading c.xml has occured.\n " + c.problem)
        << c.description;
    // Still the built-in value. The loop needs no reset, because a refused file changes nothing.
    EXPECT_EQ(DataLoader::Default_Ambient, 0.5f) << c.description;
  }

  // The name is in the temporary folder, but no file was written under it.
  const std::string missing = errorMessage([&] { XMLParser(dir.file("none.xml")).load_ConfigFile(); });
  EXPECT_EQ(missing, "An error during reading none.xml has occured.\n File was not found.");
}

TEST_F(ConfigFile, MessagesNameTheFileAfterTheLastSeparator) {
  struct Case {
    std::string path;
    std::string name;
  };
  // Both kinds of slash separate on every platform, and the last one of either kind counts:
  // "mixed/dir\c.xml" gives c.xml. A path that ends in a separator has an empty name.
  const std::vector<Case> cases = {{"C:\\data\\my.xml", "my.xml"},
                                   {"/tmp/a/b.xml", "b.xml"},
                                   {"mixed/dir\\c.xml", "c.xml"},
                                   {"plain.xml", "plain.xml"},
                                   {"dir/", ""}};
  for (const auto& c : cases) EXPECT_EQ(XMLParser(c.path).FileName(), c.name) << c.path;
  EXPECT_EQ(errorMessage([] { XMLParser("C:\\data\\my.xml").load_ConfigFile(); }),
            "An error during reading my.xml has occured.\n File was not found.");
}

/// Saves the start values and loads a diffuse value of 0.75 while the process locale writes a
/// comma as decimal separator; the checks run after the locale is back.
void checkLocaleIndependence(const std::string& n_Path) {
  // A writer that followed the locale would put 0,7 for the sampling distance, and the text would
  // no longer be the built-in one.
  XMLParser(n_Path).save_ConfigFile(XMLParser::CreateStartConfigValues());
  const std::string written = readFile(n_Path);
  writeFile(n_Path,
            config("<phongShadingSettings><add key=\"diffuse\" value=\"0.75\"/></phongShadingSettings>"));
  // A reader that followed the locale would stop at the point in 0.75 and would get 0 or refuse
  // the value.
  XMLParser(n_Path).load_ConfigFile();
  // Copied before the reset in the next line, which puts the built-in 0.8 back.
  const float diffuse = DataLoader::Default_Diffuse;
  ConfigurationDefaults::reset();
  EXPECT_EQ(written, BUILTIN_CONFIG);
  EXPECT_EQ(diffuse, 0.75f);
}

TEST_F(ConfigFile, NumbersIgnoreACommaDecimalCppLocale) {
  // Replaces the decimal point and nothing else; the rest of the locale built from it is the
  // classic one.
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale owns the facet and deletes it with its last copy, so the plain new has no matching
  // delete. Streams created from now on take this locale, until the former one is set again below.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  checkLocaleIndependence(path);
  // Is reached even when a comparison fails, because the helper uses expectations that do not end
  // the test.
  std::locale::global(previous);
}

TEST_F(ConfigFile, NumbersIgnoreAGermanCLocale) {
  // Copied into a string, since a later call of setlocale may overwrite the text that the returned
  // pointer leads to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* german = nullptr;
  // Systems spell the name of this locale in different ways. The first call that succeeds has
  // already switched the process over, so the loop just has to stop.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      german = name;
      break;
    }
  }
  // A failed setlocale leaves the locale as it is, so there is nothing to put back before
  // skipping.
  if (german == nullptr) GTEST_SKIP() << "no German locale installed";
  checkLocaleIndependence(path);
  std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(ConfigFile, SavingIsAtomic) {
  // A known content, so that a save that truncates the file before it fails would be noticed.
  writeFile(path, "old");
  // Wrong number of values: nothing is written.
  EXPECT_EQ(errorMessage([&] { XMLParser(path).save_ConfigFile(XMLParser::ConfigValues(36, int64_t{0})); }),
            "The file c.xml could not be written: a configuration needs 37 values, not 36.");
  EXPECT_EQ(readFile(path), "old");

  // A target that is a directory stays a directory, and no temporary file is left behind.
  const std::string folder = dir.file("folder.xml");
  std::filesystem::create_directory(folder);
  // Makes the folder non-empty, so it cannot be replaced by a file without losing something. The
  // file lies one level down and is not counted in the listing at the end.
  writeFile(folder + "/inside", "x");
  const std::string message =
      errorMessage([&] { XMLParser(folder).save_ConfigFile(XMLParser::CreateStartConfigValues()); });
  // The prefix is fixed, and the cause after it is left open.
  EXPECT_EQ(message.rfind("The file folder.xml could not be written: ", 0), 0u) << message;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(readFile(folder + "/inside"), "x");

  // A directory that does not exist.
  const std::string nowhere = dir.file("missing/c.xml");
  EXPECT_NE(errorMessage([&] {
              XMLParser(nowhere).save_ConfigFile(XMLParser::CreateStartConfigValues());
            }).find("The file c.xml could not be written: "),
            std::string::npos);

  // An unwritable directory (root writes anyway, so only checked for other users).
  if (::geteuid() != 0) {
    // Reading and entering stay allowed and writing does not, so no new file can be created next
    // to the old one. The test asks for some error and leaves its text open.
    std::filesystem::permissions(dir.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_NE(errorMessage([&] { XMLParser(path).save_ConfigFile(XMLParser::CreateStartConfigValues()); }),
              "<no error>");
    // The rights must come back before the save at the end, which writes in this folder again.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(path), "old");
  }

  size_t entries = 0;
  // Lists the folder itself and not what is below it. A temporary file left by one of the failed
  // saves would be a third entry.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u) << "c.xml and folder.xml only";

  // A successful save replaces the old file.
  XMLParser(path).save_ConfigFile(XMLParser::CreateStartConfigValues());
  // The whole text is compared, so a remainder of the old content or a partial write would fail.
  EXPECT_EQ(readFile(path), BUILTIN_CONFIG);
}

}  // namespace
