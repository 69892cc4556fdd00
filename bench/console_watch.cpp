// The stopwatch of the console benchmarks, run in the guest of the console
// rig (tools/kmsrig.py):
//
//   console_watch PROGRAM [ARGUMENTS...]
//
// It opens /dev/dri/card0 and gives up the master role at once, so that the
// program it starts becomes the card's master as it would on its own. It
// notes the framebuffer each CRTC shows (the kernel console's) and how many
// connectors are connected, then starts the program and polls every CRTC
// until that many of them show framebuffers that were not there before:
// every monitor set. It prints
//
//   pid PID startup_us MICROSECONDS
//
// (from just before the program's exec to the poll that saw the last CRTC
// set), or "timeout" after 60 s, then waits for the program and prints
// "status N". Reading the program's memory and ending it are the caller's.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

namespace {

int64_t NowUs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::vector<uint32_t> CrtcBuffers(int fd, const drmModeRes* resources) {
  std::vector<uint32_t> buffers;
  for (int c = 0; c < resources->count_crtcs; ++c) {
    drmModeCrtc* crtc = drmModeGetCrtc(fd, resources->crtcs[c]);
    buffers.push_back(crtc != nullptr ? crtc->buffer_id : 0);
    drmModeFreeCrtc(crtc);
  }
  return buffers;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: console_watch PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const int fd = open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror("console_watch: /dev/dri/card0");
    return 1;
  }
  drmDropMaster(fd);
  drmModeRes* resources = drmModeGetResources(fd);
  if (resources == nullptr) {
    std::perror("console_watch: drmModeGetResources");
    return 1;
  }
  int connected = 0;
  for (int i = 0; i < resources->count_connectors; ++i) {
    drmModeConnector* connector = drmModeGetConnectorCurrent(fd, resources->connectors[i]);
    if (connector != nullptr && connector->connection == DRM_MODE_CONNECTED) ++connected;
    drmModeFreeConnector(connector);
  }
  const std::vector<uint32_t> before = CrtcBuffers(fd, resources);
  const std::set<uint32_t> old(before.begin(), before.end());

  const int64_t start = NowUs();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[1], argv + 1);
    std::perror("console_watch: exec");
    _exit(127);
  }
  if (pid < 0) {
    std::perror("console_watch: fork");
    return 1;
  }
  bool done = false;
  while (!done && NowUs() - start < 60 * 1000000) {
    int set = 0;
    for (uint32_t buffer : CrtcBuffers(fd, resources)) {
      if (buffer != 0 && old.count(buffer) == 0) ++set;
    }
    if (set >= connected) {
      std::printf("pid %d startup_us %lld\n", static_cast<int>(pid), static_cast<long long>(NowUs() - start));
      done = true;
    } else if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::puts("exited before every monitor was set");
      return 1;
    } else {
      usleep(1000);
    }
  }
  if (!done) std::puts("timeout");
  std::fflush(stdout);
  drmModeFreeResources(resources);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
