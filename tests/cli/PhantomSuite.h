#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/CliRunner.h"
#include "support/TempDir.h"

namespace Pramo::Testing {

/// A suite of command-line tests on the sample data set of a 32³ phantom, written once per suite
/// into a directory of its own.
class PhantomSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Dir = std::make_unique<TempDir>();
    ASSERT_EQ(runCli({"phantom", s_Dir->path().string(), "--size", "32", "--quiet"}).status, 0);
  }
  static void TearDownTestSuite() { s_Dir.reset(); }
  /// A file in the suite's directory.
  static std::string path(const std::string& n_Name) { return s_Dir->file(n_Name); }
  static inline std::unique_ptr<TempDir> s_Dir;
};

}  // namespace Pramo::Testing
