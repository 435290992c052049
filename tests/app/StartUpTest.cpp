// The start sequence: where config.xml is looked up, and a broken one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "AppTestSupport.h"
#include "app/StartUp.h"
#include "settings/ConfigurationSettings.h"

namespace Pramo::Testing {
namespace {

namespace fs = std::filesystem;

// The directory tree is created anew for each test. root must stay the first member, because the
// paths after it are initialised from it in declaration order. installed lies beside program,
// under the same prefix: prefix/bin leads to prefix/share/pramo/config.xml.
struct Places {
  TempDir root;
  std::string work = (root / "work").string();
  std::string user = (root / "user").string();
  std::string program = (root / "prefix" / "bin").string();
  std::string installed = (root / "prefix" / "share" / "pramo" / "config.xml").string();
  Places() {
    fs::create_directories(work);
    fs::create_directories(user);
    fs::create_directories(fs::path(installed).parent_path());
    fs::create_directories(program);
  }
  std::vector<std::string> candidates() const { return StartUp::configCandidates(work, user, program); }
};

// Copies the shipped config.xml with only the ambient value exchanged, so the rest of the file is
// as delivered.
void writeConfig(const std::string& n_Path, const std::string& n_Ambient) {
  std::ifstream in(PRAMO_SOURCE_DIR "/config/config.xml");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t at = text.find("key=\"ambient\"");
  // The search starts at the ambient key, so the value attribute must follow the key in its
  // element. The 7 skips the characters value=" and leaves the position on the first character of
  // the number.
  const size_t value = text.find("value=\"", at) + 7;
  text.replace(value, text.find('"', value) - value, n_Ambient);
  std::ofstream(n_Path) << text;
}

TEST(StartUp, LooksInTheWorkingDirectoryThenTheUsersThenTheInstalledDefault) {
  Places p;
  const auto c = p.candidates();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], p.work + "/config.xml");
  EXPECT_EQ(c[1], p.user + "/config.xml");
  EXPECT_EQ(c[2], p.installed);
  EXPECT_EQ(StartUp::findConfigFile(c), std::nullopt);
  // The files appear from the last place to the first, so each new one must win over those already
  // there.
  writeConfig(p.installed, "0.25");
  EXPECT_EQ(StartUp::findConfigFile(c), p.installed);
  writeConfig(c[1], "0.3");
  EXPECT_EQ(StartUp::findConfigFile(c), c[1]);
  writeConfig(c[0], "0.35");
  EXPECT_EQ(StartUp::findConfigFile(c), c[0]);

  Volume::ConfigurationDefaults::reset();
  EXPECT_TRUE(StartUp::readConfiguration(c));
  EXPECT_EQ(Volume::DataLoader::Default_Ambient, 0.35f);
  // The installed default alone is read too.
  fs::remove(c[0]);
  fs::remove(c[1]);
  EXPECT_TRUE(StartUp::readConfiguration(c));
  EXPECT_EQ(Volume::DataLoader::Default_Ambient, 0.25f);
  // The defaults are static and outlive the test, so the 0.25 just read must not reach the next
  // one.
  Volume::ConfigurationDefaults::reset();
}

TEST(StartUp, ABrokenFileIsAnErrorThatNoLaterPlaceHides) {
  Places p;
  const auto c = p.candidates();
  // This valid file would set 0.25 if the search went on after the broken one.
  writeConfig(p.installed, "0.25");
  writeConfig(c[0], "1.5");  // beyond 0 … 1
  Volume::ConfigurationDefaults::reset();
  ModalAnswerer answers;
  EXPECT_FALSE(StartUp::readConfiguration(c));
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0].caption, QStringLiteral("Error by reading the Config-File"));
  EXPECT_TRUE(answers.messages[0].text.contains(QStringLiteral("ambient")));
  // 0.5 is the value after the reset: neither the 1.5 nor the installed 0.25 was taken.
  EXPECT_EQ(Volume::DataLoader::Default_Ambient, 0.5f);
}

TEST(StartUp, TheDesktopEntryStartsTheProgramOnAFile) {
  std::ifstream in(PRAMO_SOURCE_DIR "/app/pramo.desktop");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "[Desktop Entry]");
  std::map<std::string, std::string> entries;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << "not a key=value line: " << line;
    const std::string key = line.substr(0, equals);
    ASSERT_FALSE(key.empty());
    // The cast is needed because isalnum is undefined for negative char values.
    for (const char c : key) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << line;
    // emplace does not overwrite an existing key, and second is then false, which reveals a
    // duplicate.
    EXPECT_TRUE(entries.emplace(key, line.substr(equals + 1)).second) << "twice: " << key;
  }
  EXPECT_EQ(entries["Type"], "Application");
  EXPECT_EQ(entries["Name"], "Pramo");
  EXPECT_EQ(entries["Exec"], "pramo %f");
  EXPECT_EQ(entries["Icon"], "pramo");
  EXPECT_EQ(entries["Terminal"], "false");
  EXPECT_TRUE(entries["Categories"].ends_with(";"));
}

}  // namespace
}  // namespace Pramo::Testing
