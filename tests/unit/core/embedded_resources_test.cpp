// The resources built into pelcor-render and the native program: the same
// bytes as the files the resource script names, and nothing read from the
// disk once a machine carries its own.
#include "core/embedded_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "render_monitor.h"
#include "simulated_desktop.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file the script reaches, by its path from the source folder: the
// script, the headers it includes that are in the source tree, and the
// files named in quotes on resource lines (the manifest is for Windows
// alone).
std::map<std::string, std::string> FilesTheScriptReaches() {
  const fs::path script(PELCOR_RESOURCE_SCRIPT);
  const fs::path folder = script.parent_path();
  const std::string relativeFolder = fs::relative(folder, PELCOR_SOURCE_DIR).generic_string();
  std::map<std::string, std::string> files;
  files[relativeFolder + "/" + script.filename().string()] = ReadText(script);
  std::istringstream lines(ReadText(script));
  std::string line;
  const std::regex quoted("\"([^\"]+\\.(h|ico|bmp))\"");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, quoted) && fs::exists(folder / match[1].str())) {
      files[relativeFolder + "/" + match[1].str()] = ReadText(folder / match[1].str());
    }
  }
  return files;
}

TEST(EmbeddedResources, AreTheFilesTheScriptNames) {
  const std::map<std::string, std::string> expected = FilesTheScriptReaches();
  // The script, its header, the icon and both logos at least.
  ASSERT_GE(expected.size(), 5u);
  const std::map<std::string, std::string> embedded = EmbeddedResourceFiles();
  EXPECT_EQ(embedded.count(kEmbeddedResourceScript), 1u);
  for (const auto& [path, bytes] : expected) {
    SCOPED_TRACE(path);
    auto found = embedded.find(path);
    ASSERT_NE(found, embedded.end());
    EXPECT_EQ(found->second.size(), bytes.size());
    EXPECT_TRUE(found->second == bytes);
  }
}

TEST(EmbeddedResources, DrawTheSamePictureAsTheFilesOnDisk) {
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    const Rendering built = RenderMonitor(1280, 1024, depth);
    ASSERT_TRUE(built.painted);
    desktop::StartMachine(testing_desktop::Machine({{0, 0, 1280, 1024}}, depth));
    desktop::Image fromDisk;
    {
      const testing_desktop::ShownWindow shown({0, 0, 1280, 1024});
      fromDisk = shown.Image();
    }
    desktop::StartNewProcess();
    EXPECT_TRUE(built.image.pixels == fromDisk.pixels);
  }
}

// A module with one string and one bitmap, on the disk in a folder of its
// own; each case says what the machine carries instead.
class CarriedResources : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / ("pelcor_carried_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "module.rc") << kScript;
    const std::string bitmap = ReadText(fs::path(PELCOR_RESOURCE_SCRIPT).parent_path() / "logo_small.bmp");
    std::ofstream(folder_ / "bitmap.bmp", std::ios::binary) << bitmap;
  }
  void TearDown() override { fs::remove_all(folder_); }

  struct Seen {
    std::string title;
    bool bitmap;
  };
  Seen Load(const std::map<std::string, std::string>& carried) {
    desktop::MachineConfig config;
    config.resourceScript = (folder_ / "module.rc").string();
    config.resourceFiles = carried;
    desktop::StartMachine(config);
    char title[32] = {};
    LoadStringA(softgdi::ModuleInstance(), 7, title, sizeof title);
    HBITMAP bitmap = LoadBitmapA(softgdi::ModuleInstance(), MAKEINTRESOURCEA(1));
    const bool loaded = bitmap != nullptr;
    if (loaded) DeleteObject(bitmap);
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    return {title, loaded};
  }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  static constexpr const char* kScript =
      "1 BITMAP \"bitmap.bmp\"\nSTRINGTABLE\nBEGIN\n  7 \"On disk\"\nEND\n";
  fs::path folder_;
};

TEST_F(CarriedResources, AreReadInsteadOfTheDisk) {
  const std::string carriedScript = "1 BITMAP \"bitmap.bmp\"\nSTRINGTABLE\nBEGIN\n  7 \"Carried\"\nEND\n";
  // Nothing carried: the disk.
  Seen seen = Load({});
  EXPECT_EQ(seen.title, "On disk");
  EXPECT_TRUE(seen.bitmap);
  // The script carried, its bitmap not: the bitmap on the disk beside the
  // script's path is not looked at.
  seen = Load({{Path("module.rc"), carriedScript}});
  EXPECT_EQ(seen.title, "Carried");
  EXPECT_FALSE(seen.bitmap);
  // Both carried.
  seen = Load({{Path("module.rc"), carriedScript}, {Path("bitmap.bmp"), ReadText(Path("bitmap.bmp"))}});
  EXPECT_EQ(seen.title, "Carried");
  EXPECT_TRUE(seen.bitmap);
  // A broken carried bitmap is refused even with a good one on the disk.
  seen = Load({{Path("module.rc"), carriedScript}, {Path("bitmap.bmp"), "BM"}});
  EXPECT_FALSE(seen.bitmap);
  // The script missing from what is carried: no resources at all.
  seen = Load({{Path("bitmap.bmp"), ReadText(Path("bitmap.bmp"))}});
  EXPECT_EQ(seen.title, "");
  EXPECT_FALSE(seen.bitmap);
}

}  // namespace
