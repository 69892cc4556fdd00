// One copy a seat or a display: holding the guard keeps others out, and it
// is free again however its holder ends, leaving no file anywhere.
#include "linux_common/one_copy_guard.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using linux_common::OneCopyGuard;

// A name no other test or program takes, and an empty folder to take it in.
class GuardNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/pelcor-guard-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    name_ = "pelcor-test-" + folder_.substr(folder_.rfind('-') + 1) + "-" + std::to_string(getpid());
  }
  void TearDown() override { rmdir(folder_.c_str()); }

  std::string folder_;
  std::string name_;
};

TEST_F(GuardNamed, TheHolderKeepsOthersOutUntilItLetsGo) {
  const std::string name = name_;
  {
    OneCopyGuard first;
    ASSERT_EQ(first.Take(name), OneCopyGuard::Result::kTaken);
    OneCopyGuard second;
    EXPECT_EQ(second.Take(name), OneCopyGuard::Result::kHeldByAnother);
  }
  OneCopyGuard third;
  EXPECT_EQ(third.Take(name), OneCopyGuard::Result::kTaken);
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
      OneCopyGuard guard;
      const char taken = guard.Take(name) == OneCopyGuard::Result::kTaken ? 1 : 0;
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

TEST_F(GuardNamed, AKilledHolderLeavesTheNameFree) {
  const std::string name = name_;
  GuardHolder holder(name);
  ASSERT_TRUE(holder.Taken());
  {
    OneCopyGuard whileHeld;
    EXPECT_EQ(whileHeld.Take(name), OneCopyGuard::Result::kHeldByAnother);
  }
  ASSERT_TRUE(holder.Kill());
  OneCopyGuard after;
  EXPECT_EQ(after.Take(name), OneCopyGuard::Result::kTaken);
}

TEST_F(GuardNamed, TheGuardIsNoFile) {
  // Taken from inside a folder of its own, where a name bound as a path
  // would appear.
  char* before = getcwd(nullptr, 0);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  OneCopyGuard guard;
  const OneCopyGuard::Result result = guard.Take(name_);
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
  EXPECT_EQ(result, OneCopyGuard::Result::kTaken);
  EXPECT_TRUE(entries.empty());
}

TEST(OneCopyGuard, ANameThatCannotBeUsedIsAFailureNotAnotherCopy) {
  OneCopyGuard guard;
  EXPECT_EQ(guard.Take(""), OneCopyGuard::Result::kFailed);
  EXPECT_EQ(guard.Take(std::string(200, 'x')), OneCopyGuard::Result::kFailed);
}

}  // namespace
