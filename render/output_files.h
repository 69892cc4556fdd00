// Output files that appear all together or not at all.
#ifndef PELCOR_OUTPUT_FILES_H
#define PELCOR_OUTPUT_FILES_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Each file is written to a temporary file beside its target, and only when
// every one is complete are they renamed into place. Whatever a failure
// leaves behind is removed, so a reader never finds a partial file, nor one
// file of a set without the others.
class OutputFiles {
 public:
  // Writes a file's contents; 0, or the errno value of the write that failed.
  using Contents = std::function<int(std::FILE* file)>;

  OutputFiles() = default;
  // Removes the temporary files of a set that was not committed.
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Writes the temporary file for `target`; false when it cannot.
  bool Write(const std::string& target, const Contents& contents);
  // Renames every file into place; false, with none of the targets left,
  // when one cannot be.
  bool Commit();
  // Why the last call failed, with the system's reason.
  const std::string& Error() const { return error_; }

 private:
  struct Pending {
    std::string target;
    std::string temporary;
  };
  bool Fail(const std::string& what, int error);

  std::vector<Pending> pending_;
  std::string error_;
};

// Whether the two paths are one directory entry, or one existing file, so
// that writing both would leave only one of them.
bool SameFile(const std::string& first, const std::string& second);

#endif
