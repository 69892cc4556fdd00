// pelcor-render, run as people and scripts run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the built pelcor-render through the shell and checks its exit status, its output and the
// files it writes. Each test gets a new temporary folder, removed afterwards. Run captures both
// output streams in files in that folder and deletes them before returning, so what remains there
// was left by the tool.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a failed
// check on its contents.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/pelcor-render-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The arguments go into the command unquoted for the shell to split, so a path among them must
  // not contain spaces.
  Result Run(const std::string& arguments) {
    const std::string outPath = dir_ + "/stdout";
    const std::string errPath = dir_ + "/stderr";
    const std::string command =
        std::string(PELCOR_RENDER_PATH) + " " + arguments + " >'" + outPath + "' 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    // The braces evaluate from left to right, and both files are read before they are removed
    // below. A shell that does not exit normally gives status -1.
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(outPath), ReadAll(errPath)};
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
  }

  // Files other than the expected one left in the work folder.
  int StrayFiles() { return std::system(("test -z \"$(ls -A '" + dir_ + "')\"").c_str()) == 0 ? 0 : 1; }

  std::string dir_;
};

TEST_F(RenderTool, BadArgumentsGetOneLineAndStatusTwoAndNoFile) {
  const char* cases[] = {
      "--out OUT/x.png",                          // no size
      "--size --out OUT/x.png",                   // size value missing
      "--size 1024 --out OUT/x.png",              // no height
      "--size axb --out OUT/x.png",               // not numbers
      "--size 1024x7a8 --out OUT/x.png",          //
      "--size 0x768 --out OUT/x.png",             // zero
      "--size -5x10 --out OUT/x.png",             // negative
      "--size 32769x100 --out OUT/x.png",         // too large
      "--size 640x480 --bpp 12 --out OUT/x.png",  // unknown depth
      "--size 640x480 --bpp --out OUT/x.png",     //
      "--size 640x480 --out OUT/x.bmp",           // unknown extension
      "--size 640x480 --out OUT/missing/x.png",   // unwritable
      "--size 640x480 --out",                     // no file
      "--size 640x480",                           // nothing to do
      "--size 640x480 --colour red --out OUT/x.png",
  };
  for (const char* arguments : cases) {
    std::string line = arguments;
    for (std::size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, dir_);
    SCOPED_TRACE(arguments);
    const Result result = Run(line);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(result.err.empty());
    // The first newline must be the last character, so the message is one line. For empty text
    // both sides would be npos, which is why emptiness is checked first.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(StrayFiles(), 0);
  }
}

TEST_F(RenderTool, WritesAPpmOfTheRequestedSize) {
  // The capitals check that the extension is recognised whatever its case.
  const std::string path = dir_ + "/grid.PPM";
  const Result result = Run("--size 640x480 --bpp 16 --out " + path);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string data = ReadAll(path);
  const std::string header = "P6\n640 480\n255\n";
  // Stops here if the header is wrong, since the code below takes offsets from its end. The full
  // file is 15 + 921600 = 921615 bytes.
  ASSERT_EQ(data.substr(0, header.size()), header);
  EXPECT_EQ(data.size(), header.size() + 640 * 480 * 3);
  // The top-left pixel is in the white frame.
  EXPECT_EQ(data.substr(header.size(), 3), std::string("\xff\xff\xff"));
}

TEST_F(RenderTool, WritesAPng) {
  const std::string path = dir_ + "/grid.png";
  ASSERT_EQ(Run("--size 1366x768 --out " + path).status, 0);
  const std::string data = ReadAll(path);
  // 33 bytes are the signature (8) and the whole IHDR chunk (25); more means that further chunks
  // follow.
  ASSERT_GT(data.size(), 33u);
  EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(data.substr(12, 4), "IHDR");
  EXPECT_EQ(data.substr(16, 8), std::string("\x00\x00\x05\x56\x00\x00\x03\x00", 8));  // 1366 x 768
}

TEST_F(RenderTool, PrintsTheLayoutAsJson) {
  const Result landscape = Run("--size 1366x768 --layout");
  ASSERT_EQ(landscape.status, 0);
  // 28 columns of 48 cover 1344 of 1366 pixels, leaving 22, or 11 a side; 16 rows of 48 fill 768
  // exactly.
  EXPECT_EQ(landscape.out,
            "{\"columns\": 28, \"rows\": 16, \"cellWidth\": 48, \"cellHeight\": 48, \"marginLeft\": 11, "
            "\"marginRight\": 11, \"marginTop\": 0, \"marginBottom\": 0, \"landscape\": 1}\n");
  const Result portrait = Run("--size 1024x1366 --layout");
  ASSERT_EQ(portrait.status, 0);
  EXPECT_NE(portrait.out.find("\"landscape\": 0"), std::string::npos);
}

TEST_F(RenderTool, TinyCanvasesAreBlack) {
  const std::string path = dir_ + "/tiny.ppm";
  ASSERT_EQ(Run("--size 9x3 --out " + path).status, 0);
  const std::string data = ReadAll(path);
  const std::string header = "P6\n9 3\n255\n";
  // 11 header bytes and 81 of pixels: a canvas this small still succeeds and gives a complete
  // file.
  ASSERT_EQ(data.size(), header.size() + 9 * 3 * 3);
  EXPECT_EQ(data.substr(header.size()), std::string(9 * 3 * 3, '\0'));
}

}  // namespace
