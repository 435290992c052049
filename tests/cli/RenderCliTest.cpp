#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "cli/CliRunner.h"

namespace fs = std::filesystem;
using Pramo::Testing::CliResult;
using Pramo::Testing::runCli;

namespace {

std::string readFile(const fs::path& n_Path) {
  std::ifstream in(n_Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RenderCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "pramo-render-XXXXXX").string();
    s_Dir = mkdtemp(pattern.data());
    ASSERT_EQ(runCli({"phantom", s_Dir.string(), "--size", "32", "--quiet"}).status, 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(s_Dir, ec);
  }
  static std::string path(const std::string& n_Name) { return (s_Dir / n_Name).string(); }
  static inline fs::path s_Dir;
};

TEST_F(RenderCli, PictureIsTheFrameBufferAndThreadsDoNotMatter) {
  const CliResult r = runCli({"render", path("head.dat"), "-o", path("a.png"), "--resolution", "32", "--raw",
                              path("a.raw"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = readFile(path("a.raw"));
  ASSERT_EQ(raw.size(), 3u * 32 * 32);
  QImage picture = QImageReader(QString::fromStdString(path("a.png"))).read().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(picture.width(), 32);
  for (int y = 0; y < 32; ++y)
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(picture.constScanLine(y)), 96), raw.substr(size_t(y) * 96, 96))
        << "row " << y;
  EXPECT_NE(raw, std::string(raw.size(), '\0')) << "the head is visible";

  const CliResult single = runCli({"render", path("head.dat"), "-o", path("b.bmp"), "--resolution", "32", "--raw",
                                   path("b.raw"), "--threads", "1", "--canvas", "64", "--quiet", "--stats"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(readFile(path("b.raw")), raw);
  EXPECT_NE(single.err.find("stats: load_ms="), std::string::npos) << single.err;
  EXPECT_EQ(QImageReader(QString::fromStdString(path("b.bmp"))).read().width(), 64);
}

TEST_F(RenderCli, BadOptionsWriteNothing) {
  const std::string volume = path("head.dat");
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"render", volume}, 1, "-o PICTURE is missing"},
      {{"render", volume, "-o", path("x.tif")}, 2, "The choosen file format \".tif\" is an unknown image file format."},
      {{"render", volume, "-o", path("x.png"), "--sampling", "0"}, 1, "must be positive"},
      {{"render", volume, "-o", path("x.png"), "--resolution", "4097"}, 1, "lies outside 1 to 4096"},
      {{"render", volume, "-o", path("x.png"), "--resolution", "0"}, 1, "lies outside 1 to 4096"},
      {{"render", volume, "-o", path("x.png"), "--opacity-threshold", "1.5"}, 1, "outside [0, 1]"},
      {{"render", volume, "-o", path("x.png"), "--rotate", "w:10"}, 1, "AXIS x, y or z"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=9"}, 1, "lies outside 0 to 6"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=TF_PHONG_DVR,shine=1"}, 1, "Unknown pipeline item"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "0=0,tf=" + path("none.xml")}, 2, "none.xml"},
      {{"render", volume, "-o", path("x.png"), "--pipeline", "4=0"}, 2, "does not exist"},
      {{"render", volume, "-o", path("x.png"), "--mode", "fancy"}, 1, "normal, two-level or importance"},
      {{"render", volume, "-o", path("x.png"), "--background", "12345"}, 1, "RRGGBB"},
  };
  for (const auto& c : cases) {
    const CliResult r = runCli(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments.back() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(path("x.png")));
  EXPECT_FALSE(fs::exists(path("x.tif")));
}

TEST_F(RenderCli, CastingModesAndCamerasRender) {
  const std::vector<std::vector<std::string>> extras = {
      {"--mode", "two-level", "--mask", path("skull.mask"), "--pipeline", "1=TF_CONTOUR_DVR"},
      {"--mode", "importance", "--mask", path("lesion.mask"), "--importance", "1=10", "--slope", "2", "--gscale", "1"},
      {"--view", "x", "--rotate", "y:11.25", "--rotate", "y:11.25", "--light-rotate", "x:-30"},
      {"--zoom", "40"},
      {"--zoom", "-30", "--view", "y"},
      {"--pipeline", "0=1,mip-color=FF8000", "--density-interp", "nn", "--gradient-method", "cd"},
  };
  for (const auto& extra : extras) {
    std::vector<std::string> arguments = {"render", path("head.dat"), "-o", path("m.jpg"), "--resolution", "24",
                                          "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const CliResult r = runCli(arguments);
    EXPECT_EQ(r.status, 0) << extra.front() << " " << extra.back() << "\n" << r.err;
    EXPECT_TRUE(fs::exists(path("m.jpg")));
    fs::remove(path("m.jpg"));
  }
}

}  // namespace
