// The answer file's operations on a POSIX file system, with errno translated
// into the io_code space so the error texts match the Windows program's.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "answer/file_ops.h"
#include "backends/posix/unique_fd.h"

namespace bq::posix {

// errno to io_code; an errno with no counterpart becomes io_code::kErrno | errno.
int IoCodeFromErrno(int err);

class PosixFileOps : public FileOps {
 public:
  PosixFileOps();

  // From now on only files directly in `folder` (spelt as the paths will
  // spell it, up to and including its last '/') are handled, and always
  // through `dir`, that folder opened once beforehand: a folder swapped for a
  // link after the start cannot send the answer elsewhere. With no usable
  // descriptor every operation fails with kPathNotFound: the answer goes
  // beside the program or nowhere.
  void AnchorTo(std::string folder, UniqueFd dir) {
    anchored_ = true;
    folder_ = std::move(folder);
    dir_ = std::move(dir);
  }

  // The folder anchored to, as AnchorTo was given it; empty when not anchored.
  const std::string& Folder() const { return folder_; }

  FileFacts Inspect(const std::string& path) override;
  int CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  int OpenExisting(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  std::vector<std::string> Names(const std::string& folder) override;
  std::uint32_t NameSeed() override;

 private:
  // The directory descriptor and the name inside it for `path`; 0 or an io_code.
  int Resolve(const std::string& path, int* dir, std::string* name) const;

  bool anchored_ = false;
  std::string folder_;
  UniqueFd dir_;
  mode_t final_mode_;  // what a plainly created file would get: 0666 less the umask
};

}  // namespace bq::posix
