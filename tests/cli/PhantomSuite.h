#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/CliRunner.h"
#include "support/TempDir.h"

namespace Pramo::Testing {

/// A suite of command-line tests on the sample data set of a phantom (32³ unless the suite asks for
/// another size), written once per suite into a directory of its own.
class PhantomSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { writePhantom(32); }
  static void writePhantom(int n_Size) {
    s_Dir = std::make_unique<TempDir>();
    const CliResult r =
        runCli({"phantom", s_Dir->path().string(), "--size", std::to_string(n_Size), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() { s_Dir.reset(); }
  /// A file in the suite's directory.
  static std::string path(const std::string& n_Name) { return s_Dir->file(n_Name); }
  static inline std::unique_ptr<TempDir> s_Dir;
};

}  // namespace Pramo::Testing
