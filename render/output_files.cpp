/*
 * Writes each output under a temporary name and gives all of them their real names in one last
 * step. Write adds an entry to the pending list and fills its file; Commit renames the entries in
 * order and empties the list. Whatever is still listed at destruction is deleted. Commit does not
 * know whether a Write failed, so callers must stop at the first false.
 */
#include "render/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Tries beyond the first name, should a file of that name be left over from
// an earlier run of the same process id.
const int kTemporaryNameAttempts = 100;

// Creates a new, empty file named after `target`; its descriptor, or -1 with
// errno set.
int CreateTemporary(const std::string& target, std::string& temporary) {
  // The same folder means the same file system, which rename needs. For "a.png" and process 1234
  // the names run from "a.png.partial-1234" through "a.png.partial-1234-1" up to "-99".
  const std::string stem = target + ".partial-" + std::to_string(getpid());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
    // O_EXCL makes an existing file an EEXIST error instead of opening it, so no other file is
    // overwritten. Only that error is worth another name.
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/", where cutting at the slash would
// leave an empty path.
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Inode numbers are unique only within one device, so both are compared. stat follows symbolic
// links, so a link equals its target; a path that does not exist equals nothing.
bool SameInode(const std::string& first, const std::string& second) {
  struct stat a = {};
  struct stat b = {};
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

OutputFiles::~OutputFiles() {
  // After a successful Commit the list is empty and nothing is removed.
  for (const Pending& file : pending_) std::remove(file.temporary.c_str());
}

bool OutputFiles::Write(const std::string& target, const Contents& contents) {
  Pending file{target, ""};
  const int descriptor = CreateTemporary(target, file.temporary);
  if (descriptor < 0) return Fail("cannot write '" + target + "'", errno);
  // Listed before anything can go wrong with the stream, so the destructor removes the file even
  // if writing fails.
  pending_.push_back(file);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(fdopen(descriptor, "wb"), &std::fclose);
  if (stream == nullptr) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(descriptor);
    return Fail("cannot write '" + target + "'", error);
  }
  int error = contents(stream.get());
  // Buffered data meets a full disk only here.
  if (error == 0 && std::fflush(stream.get()) != 0) error = errno;
  // release gives up ownership so that the stream is closed once, here, where the result can be
  // checked. The pointer's own fclose serves when `contents` throws. An earlier error is kept over
  // this one.
  if (std::fclose(stream.release()) != 0 && error == 0) error = errno;
  return error == 0 || Fail("cannot write '" + target + "'", error);
}

bool OutputFiles::Commit() {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (std::rename(pending_[i].temporary.c_str(), pending_[i].target.c_str()) != 0) {
      const int error = errno;
      // Copied because the erase below shifts the entries.
      const std::string target = pending_[i].target;
      // If the third rename fails, the first two targets are deleted and their entries dropped, as
      // their temporary names are gone. The third and later entries stay for the destructor.
      for (std::size_t done = 0; done < i; ++done) std::remove(pending_[done].target.c_str());
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
      return Fail("cannot put the new file in place as '" + target + "'", error);
    }
  }
  pending_.clear();
  return true;
}

// Returns false so that callers can record the reason and fail in one statement.
bool OutputFiles::Fail(const std::string& what, int error) {
  error_ = what + ": " + std::strerror(error);
  return false;
}

bool SameFile(const std::string& first, const std::string& second) {
  if (first == second || SameInode(first, second)) return true;
  // The same entry of the same folder, whether or not the file exists yet.
  return Name(first) == Name(second) && SameInode(Folder(first), Folder(second));
}
