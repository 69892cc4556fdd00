// pelcor-render, run as people and scripts run it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

// What the child process runs under; zero means no limit.
struct Limits {
  rlim_t addressSpace = 0;
  rlim_t fileSize = 0;
  // Where its standard output goes instead of the file Run reads back.
  std::string stdoutPath;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteAll(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Puts the test's folder in place of each "OUT".
std::string InFolder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, folder);
  return text;
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

void SetLimit(int resource, rlim_t value) {
  if (value == 0) return;
  const rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelcor-render-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Result Run(const std::string& arguments, const Limits& limits = Limits()) {
    const std::string outPath = dir_ + "/stdout";
    const std::string errPath = dir_ + "/stderr";
    const std::string stdoutPath = limits.stdoutPath.empty() ? outPath : limits.stdoutPath;
    const std::string command =
        std::string(PELCOR_RENDER_PATH) + " " + arguments + " >'" + stdoutPath + "' 2>'" + errPath + "'";
    const pid_t child = fork();
    if (child == 0) {
      SetLimit(RLIMIT_AS, limits.addressSpace);
      SetLimit(RLIMIT_FSIZE, limits.fileSize);
      // A write past the file size limit then fails with EFBIG, as a write
      // to a full disk fails, instead of ending the process.
      std::signal(SIGXFSZ, SIG_IGN);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) return {-1, "", "could not run the tool"};
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(outPath), ReadAll(errPath)};
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
  }

  // Everything in the test's folder, as paths relative to it.
  std::set<std::string> Entries() {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      entries.insert(std::filesystem::relative(entry.path(), dir_).string());
    }
    return entries;
  }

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
      "--size 640x480 --out",                     // no file
      "--size 640x480",                           // nothing to do
      "--size 640x480 --colour red --out OUT/x.png",
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    const Result result = Run(InFolder(arguments, dir_));
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(RenderTool, WritesAPpmOfTheRequestedSize) {
  const std::string path = dir_ + "/grid.PPM";
  const Result result = Run("--size 640x480 --bpp 16 --out " + path);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string data = ReadAll(path);
  const std::string header = "P6\n640 480\n255\n";
  ASSERT_EQ(data.substr(0, header.size()), header);
  EXPECT_EQ(data.size(), header.size() + 640 * 480 * 3);
  // The top-left pixel is in the white frame.
  EXPECT_EQ(data.substr(header.size(), 3), std::string("\xff\xff\xff"));
}

TEST_F(RenderTool, WritesAPng) {
  const std::string path = dir_ + "/grid.png";
  ASSERT_EQ(Run("--size 1366x768 --out " + path).status, 0);
  const std::string data = ReadAll(path);
  ASSERT_GT(data.size(), 33u);
  EXPECT_EQ(data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(data.substr(12, 4), "IHDR");
  EXPECT_EQ(data.substr(16, 8), std::string("\x00\x00\x05\x56\x00\x00\x03\x00", 8));  // 1366 x 768
}

TEST_F(RenderTool, PrintsTheLayoutAsJson) {
  const Result landscape = Run("--size 1366x768 --layout");
  ASSERT_EQ(landscape.status, 0);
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
  ASSERT_EQ(data.size(), header.size() + 9 * 3 * 3);
  EXPECT_EQ(data.substr(header.size()), std::string(9 * 3 * 3, '\0'));
}

TEST_F(RenderTool, HelpPrintsTheUsageAndDoesNothingElse) {
  const char* cases[] = {
      "--help",
      "--size 640x480 --help",
      "--colour red --help",  // help wins over arguments it would refuse
      "--size 640x480 --out OUT/x.png --approximate OUT/m.png --layout --help",
  };
  const Result refused = Run("--colour red");
  const std::size_t synopsisAt = refused.err.find("(usage: ");
  ASSERT_NE(synopsisAt, std::string::npos) << refused.err;
  const std::string synopsis = refused.err.substr(synopsisAt + 8, refused.err.size() - synopsisAt - 10);
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    const Result result = Run(InFolder(arguments, dir_));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The same synopsis as the one errors repeat, then every option.
    EXPECT_EQ(result.out.rfind("usage: " + synopsis + "\n", 0), 0u) << result.out;
    for (const char* option : {"--size", "--bpp", "--out", "--approximate", "--layout", "--help"}) {
      EXPECT_NE(result.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(RenderTool, OneFileForBothImagesIsABadArgument) {
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  WriteAll(dir_ + "/real.ppm", "old");
  ASSERT_EQ(symlink("real.ppm", (dir_ + "/link.ppm").c_str()), 0);
  const std::set<std::string> before = Entries();
  const char* cases[] = {
      "--out OUT/a.png --approximate OUT/a.png",        "--out OUT/a.png --approximate OUT/./a.png",
      "--out OUT/sub/../a.png --approximate OUT/a.png", "--out OUT//a.ppm --approximate OUT/a.ppm --layout",
      "--out OUT/real.ppm --approximate OUT/real.ppm",
      "--out OUT/real.ppm --approximate OUT/link.ppm",  // one existing file, reached two ways
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    const Result result = Run("--size 640x480 " + InFolder(arguments, dir_));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(OneLine(result.err)) << result.err;
    EXPECT_NE(result.err.find("same file"), std::string::npos) << result.err;
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadAll(dir_ + "/real.ppm"), "old");
  }
}

TEST_F(RenderTool, WritesBothImagesAndNothingElse) {
  WriteAll(dir_ + "/x.ppm", "an older picture");
  const Result result =
      Run("--size 1024x768 --bpp 8 --out " + dir_ + "/x.ppm --approximate " + dir_ + "/x.PPM");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"x.ppm", "x.PPM"}));
  // Keeping track of the approximate pixels changes none of the picture's.
  ASSERT_EQ(Run("--size 1024x768 --bpp 8 --out " + dir_ + "/alone.ppm").status, 0);
  EXPECT_TRUE(ReadAll(dir_ + "/x.ppm") == ReadAll(dir_ + "/alone.ppm"));
  // At 8 bits the approximate pixels, in white, are the circles' outline
  // bands and the replaced logo shades; every pixel is black or white.
  const std::string approximate = ReadAll(dir_ + "/x.PPM");
  const std::string header = "P6\n1024 768\n255\n";
  ASSERT_EQ(approximate.size(), header.size() + std::size_t{1024} * 768 * 3);
  std::size_t white = 0;
  for (std::size_t i = header.size(); i < approximate.size(); ++i) {
    ASSERT_TRUE(approximate[i] == '\0' || approximate[i] == '\xff') << "byte " << i;
    white += approximate[i] == '\xff' ? 1 : 0;
  }
  EXPECT_GT(white, 0u);
  EXPECT_LT(white, approximate.size() / 10);
}

// Failures of the file system: status 1, one line with the system's reason,
// and the folder as it was, with no partial file and no half of a pair.
TEST_F(RenderTool, WriteFailuresLeaveNothingBehind) {
  struct Case {
    const char* arguments;
    const char* reason;  // what strerror says
    rlim_t fileSize;
  };
  const std::string noEntry = std::strerror(ENOENT);
  const std::string notFolder = std::strerror(ENOTDIR);
  const std::string isFolder = std::strerror(EISDIR);
  const std::string tooLarge = std::strerror(EFBIG);
  const Case cases[] = {
      {"--out OUT/missing/x.png", noEntry.c_str(), 0},
      {"--out OUT/plain/x.ppm", notFolder.c_str(), 0},
      {"--approximate OUT/folder.png", isFolder.c_str(), 0},
      // The second file cannot be made: the first goes too.
      {"--out OUT/x.png --approximate OUT/missing/m.png", noEntry.c_str(), 0},
      // The first cannot be put in place.
      {"--out OUT/folder.png --approximate OUT/m.ppm", isFolder.c_str(), 0},
      // The second cannot be put in place after the first was.
      {"--out OUT/x.png --approximate OUT/folder.png --layout", isFolder.c_str(), 0},
      // Disks that fill up: the PNG fits, the PPM does not.
      {"--out OUT/x.png --approximate OUT/m.ppm", tooLarge.c_str(), 200000},
      {"--out OUT/x.ppm --approximate OUT/m.png", tooLarge.c_str(), 200000},
      {"--out OUT/x.ppm", tooLarge.c_str(), 921614},  // one byte short
  };
  WriteAll(dir_ + "/plain", "a file, not a folder");
  ASSERT_EQ(mkdir((dir_ + "/folder.png").c_str(), 0755), 0);
  const std::set<std::string> before = Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    for (const std::string& entry : Entries()) {
      if (before.count(entry) == 0) std::filesystem::remove_all(dir_ + "/" + entry);
    }
    Limits limits;
    limits.fileSize = c.fileSize;
    const Result result = Run("--size 640x480 " + InFolder(c.arguments, dir_), limits);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(OneLine(result.err)) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(Entries(), before);
  }
  // The limit of the last case lets the whole file through.
  Limits roomEnough;
  roomEnough.fileSize = 921615;
  EXPECT_EQ(Run("--size 640x480 --out " + dir_ + "/x.ppm", roomEnough).status, 0);
}

TEST_F(RenderTool, ALayoutThatCannotBeWrittenFails) {
  Limits toFullDisk;
  toFullDisk.stdoutPath = "/dev/full";
  const Result result = Run("--size 640x480 --layout", toFullDisk);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(OneLine(result.err)) << result.err;
  EXPECT_NE(result.err.find(std::strerror(ENOSPC)), std::string::npos) << result.err;
}

TEST_F(RenderTool, ACanvasBeyondMemoryFailsWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit lets through";
#endif
  struct Case {
    const char* arguments;
    int status;
    std::set<std::string> written;
  };
  // 32768x32768 needs 4 GiB for its pixels; the smaller canvas and the
  // layout alone fit well within the limit.
  const Case cases[] = {
      {"--size 32768x32768 --out OUT/x.png", 1, {}},
      {"--size 32768x32768 --out OUT/x.ppm --approximate OUT/m.ppm --layout", 1, {}},
      {"--size 20000x32768 --bpp 8 --approximate OUT/m.png", 1, {}},
      {"--size 2000x2000 --out OUT/x.png --approximate OUT/m.png", 0, {"x.png", "m.png"}},
      {"--size 32768x32768 --layout", 0, {}},
  };
  Limits limits;
  limits.addressSpace = rlim_t{1} << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    for (const std::string& entry : Entries()) std::filesystem::remove_all(dir_ + "/" + entry);
    const Result result = Run(InFolder(c.arguments, dir_), limits);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(Entries(), c.written);
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(OneLine(result.err)) << result.err;
      EXPECT_NE(result.err.find("not enough memory"), std::string::npos) << result.err;
    }
  }
}

}  // namespace
