/*
 * Gives the configuration reader and the transfer function reader files that are far too large, of
 * the wrong kind or not accessible, and requires an early refusal with an exact message. errorsOf
 * runs both readers on the same path, so a check present in only one of them fails here. The
 * limits are 64 attributes per element and XMLParser::MAXFILEBYTES per file. Links are judged by
 * their target but named by the path given, and a refused file must not change the defaults.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "settings/SettingsTestSupport.h"
#include "settings/XMLParser.h"
#include "volume/DataLoader.h"

namespace {

using Pramo::Testing::defaultsSnapshot;
using Pramo::Testing::DefaultsTest;
using Pramo::Testing::errorMessage;
using Pramo::Testing::writeFile;
using Pramo::Tools::XMLParser;

// The frame shared by the read errors; n_File is the last part of the path, not the whole path.
std::string readingError(const std::string& n_File, const std::string& n_Problem) {
  return "An error during reading " + n_File + " has occured.\n " + n_Problem;
}

/// An element with n attributes a0="" a1="" ...
std::string attributes(size_t n_Count) {
  // The names a0, a1 and so on are all different, so a duplicate exists only where a test appends
  // one.
  std::string text;
  for (size_t i = 0; i < n_Count; ++i) text += " a" + std::to_string(i) + "=\"\"";
  return text;
}

class HostileFiles : public DefaultsTest {
 protected:
  /// Both readers' messages for the file at n_Path.
  std::vector<std::string> errorsOf(const std::string& n_Path) {
    return {errorMessage([&] { XMLParser(n_Path).load_ConfigFile(); }),
            errorMessage([&] { XMLParser(n_Path).load_Transferfunction(); })};
  }
};

TEST_F(HostileFiles, ManyAttributesAreRefusedWithoutStalling) {
  // The reproducer: 200,000 attributes on the root took minutes in a pairwise check.
  const std::string path = dir.file("a.xml");
  writeFile(path, "<configuration" + attributes(200000) + "><appSettings/></configuration>");
  const std::string before = defaultsSnapshot();
  // Both readers give this message although the root suits only one of them, so the attribute
  // limit is checked before the name of the root.
  for (const std::string& message : errorsOf(path)) {
    EXPECT_EQ(message, readingError("a.xml", "The element <configuration> has more than 64 attributes."));
  }
  EXPECT_EQ(defaultsSnapshot(), before);

  // At the limit the document is read, and a name given twice is still found among them all.
  writeFile(path, "<configuration" + attributes(64) + "><appSettings/></configuration>");
  EXPECT_NO_THROW(XMLParser(path).load_ConfigFile());
  // 42 attributes stay below the limit of 64, so the duplicate check is reached. a7 is repeated
  // before a3, yet a3 has to be reported.
  writeFile(path, "<Transferfunction" + attributes(40) + " a7=\"\" a3=\"\"/>");
  EXPECT_EQ(errorMessage([&] { XMLParser(path).load_Transferfunction(); }),
            readingError("a.xml", "The element <Transferfunction> has the attribute a3 twice."));
}

TEST_F(HostileFiles, AFileBeyondTheSizeLimitIsNotRead) {
  const std::string path = dir.file("big.xml");
  // The padding alone fills the limit, so the two tags put the file 31 bytes over it.
  const std::string padding(XMLParser::MAXFILEBYTES, ' ');
  writeFile(path, "<configuration>" + padding + "</configuration>");
  for (const std::string& message : errorsOf(path)) {
    EXPECT_EQ(message, readingError("big.xml", "It has more than 8388608 bytes, the most that is read."));
  }
}

TEST_F(HostileFiles, DirectoriesAndDevicesAreRefusedByName) {
  std::filesystem::create_directory(dir.file("folder.xml"));
  for (const std::string& message : errorsOf(dir.file("folder.xml")))
    EXPECT_EQ(message, readingError("folder.xml", "It is a directory, not a regular file."));
  for (const std::string& message : errorsOf("/dev/null"))
    EXPECT_EQ(message, readingError("null", "It is a character device, not a regular file."));
  const std::string link = dir.file("link.xml");
  std::filesystem::create_symlink(dir.file("folder.xml"), link);
  for (const std::string& message : errorsOf(link))
    EXPECT_EQ(message, readingError("link.xml", "It is a directory, not a regular file."));
}

TEST_F(HostileFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = dir.file("f.xml");
  // A fatal check placed before the thread starts: leaving the test with a running, unjoined
  // thread would end the process.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that opened the FIFO would wait for a writer; this one comes by and leaves at once,
  // so that such a reader ends (with another message) instead of hanging the test.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      // With O_NONBLOCK the open fails at once while no reader has the FIFO open, so a negative
      // result is the normal case here.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::vector<std::string> messages = errorsOf(fifo);
  done = true;
  // The thread is joined before the messages are checked and before done and fifo, which it uses
  // by reference, go out of scope.
  writer.join();
  for (const std::string& message : messages)
    EXPECT_EQ(message, readingError("f.xml", "It is a FIFO (named pipe), not a regular file."));
}

TEST_F(HostileFiles, AMissingFileKeepsTheParsersMessage) {
  for (const std::string& message : errorsOf(dir.file("none.xml")))
    EXPECT_EQ(message, readingError("none.xml", "File was not found."));
  // A missing directory on the way gives the same message as a missing file.
  for (const std::string& message : errorsOf(dir.file("none/inside.xml")))
    EXPECT_EQ(message, readingError("inside.xml", "File was not found."));
  // Root can open the file whatever its mode, so the check makes sense only for other users.
  if (::geteuid() != 0) {
    const std::string locked = dir.file("locked.xml");
    writeFile(locked, "<configuration/>");
    ::chmod(locked.c_str(), 0);
    for (const std::string& message : errorsOf(locked))
      EXPECT_EQ(message, readingError("locked.xml", "Permission denied."));
  }
}

}  // namespace
