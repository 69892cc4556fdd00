// One copy a Wayland display: the guard's name follows the display's
// socket, holding it keeps others out, and it is free again however its
// holder ends, leaving no file anywhere.
#include "wayland/instance_guard.h"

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

namespace {

using wayland::DisplaySocketPath;
using wayland::GuardName;
using wayland::InstanceGuard;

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

TEST_F(DisplaySocket, TheHolderKeepsOthersOutUntilItLetsGo) {
  const std::string name = GuardName(socketPath_);
  {
    InstanceGuard first;
    ASSERT_EQ(first.Take(name), InstanceGuard::Result::kTaken);
    InstanceGuard second;
    EXPECT_EQ(second.Take(name), InstanceGuard::Result::kHeldByAnother);
  }
  InstanceGuard third;
  EXPECT_EQ(third.Take(name), InstanceGuard::Result::kTaken);
}

// A process holding the guard until it is killed. It also ends by itself
// when the test lets go of it, so that a failed check leaves nothing
// running.
class GuardHolder {
 public:
  explicit GuardHolder(const std::string& name) {
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold[1]);
      InstanceGuard guard;
      const char taken = guard.Take(name) == InstanceGuard::Result::kTaken ? 1 : 0;
      if (write(ready[1], &taken, 1) != 1) _exit(2);
      char end;
      while (read(hold[0], &end, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    holdOpen_ = hold[1];
    char taken = 0;
    taken_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == 1;
    close(ready[0]);
  }
  ~GuardHolder() {
    if (holdOpen_ >= 0) close(holdOpen_);
    if (pid_ > 0) Kill();
  }
  bool Taken() const { return taken_; }
  // SIGKILL, and waited for.
  bool Kill() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    const bool killed = waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status);
    pid_ = -1;
    return killed;
  }

 private:
  pid_t pid_ = -1;
  int holdOpen_ = -1;
  bool taken_ = false;
};

TEST_F(DisplaySocket, AKilledHolderLeavesTheNameFree) {
  const std::string name = GuardName(socketPath_);
  GuardHolder holder(name);
  ASSERT_TRUE(holder.Taken());
  {
    InstanceGuard whileHeld;
    EXPECT_EQ(whileHeld.Take(name), InstanceGuard::Result::kHeldByAnother);
  }
  ASSERT_TRUE(holder.Kill());
  InstanceGuard after;
  EXPECT_EQ(after.Take(name), InstanceGuard::Result::kTaken);
}

TEST_F(DisplaySocket, TheGuardIsNoFile) {
  // Taken from inside the display's folder, where a name bound as a path
  // would appear.
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  InstanceGuard guard;
  const InstanceGuard::Result result = guard.Take(GuardName(socketPath_));
  std::vector<std::string> entries;
  DIR* folder = opendir(".");
  for (dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      entries.push_back(entry->d_name);
    }
  }
  closedir(folder);
  EXPECT_EQ(chdir(before), 0);
  std::free(before);
  EXPECT_EQ(result, InstanceGuard::Result::kTaken);
  EXPECT_EQ(entries, std::vector<std::string>{"wayland-7"});
}

TEST(WaylandInstanceGuard, ANameThatCannotBeUsedIsAFailureNotAnotherCopy) {
  InstanceGuard guard;
  EXPECT_EQ(guard.Take(""), InstanceGuard::Result::kFailed);
  EXPECT_EQ(guard.Take(std::string(200, 'x')), InstanceGuard::Result::kFailed);
}

}  // namespace
