// One copy a Wayland display: the guard's name follows the display's
// socket, whichever way its path is spelled.
#include "wayland/guard_name.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linux_common/one_copy_guard.h"

namespace {

using wayland::DisplaySocketPath;
using wayland::GuardName;

// A folder of its own with a socket file in it, as a compositor makes.
class DisplaySocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/pelcor-guard-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    socketPath_ = folder_ + "/wayland-7";
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    ASSERT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    unlink(socketPath_.c_str());
    rmdir(folder_.c_str());
  }

  std::string folder_;
  std::string socketPath_;
  int listener_ = -1;
};

TEST(WaylandDisplaySocketPath, FollowsLibwaylandsRules) {
  EXPECT_EQ(DisplaySocketPath("wayland-1", "/run/user/1000"), "/run/user/1000/wayland-1");
  EXPECT_EQ(DisplaySocketPath("/tmp/elsewhere/wayland-3", "/run/user/1000"), "/tmp/elsewhere/wayland-3");
  EXPECT_EQ(DisplaySocketPath(nullptr, "/run/user/1000"), "/run/user/1000/wayland-0");
}

TEST_F(DisplaySocket, OneDisplayHasOneNameHoweverItsPathIsSpelled) {
  const std::string name = GuardName(socketPath_);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(GuardName(folder_ + "/./wayland-7"), name);
  EXPECT_EQ(GuardName(folder_ + "//wayland-7"), name);
  EXPECT_TRUE(GuardName(folder_ + "/wayland-8").empty());
}

TEST_F(DisplaySocket, ADisplayStartedAnewOnTheSamePathIsAnotherDisplay) {
  const std::string before = GuardName(socketPath_);
  // A second socket exists while the first is replaced, as it would when
  // a new compositor takes the name, so the two cannot share an inode.
  const std::string moved = folder_ + "/old";
  ASSERT_EQ(rename(socketPath_.c_str(), moved.c_str()), 0);
  const int second = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
  ASSERT_EQ(bind(second, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_NE(GuardName(socketPath_), before);
  close(second);
  unlink(moved.c_str());
}

TEST_F(DisplaySocket, TheDisplaysNameKeepsASecondCopyOut) {
  linux_common::OneCopyGuard first;
  ASSERT_EQ(first.Take(GuardName(socketPath_)), linux_common::OneCopyGuard::Result::kTaken);
  linux_common::OneCopyGuard second;
  EXPECT_EQ(second.Take(GuardName(folder_ + "/./wayland-7")),
            linux_common::OneCopyGuard::Result::kHeldByAnother);
}

}  // namespace
