// The answer file's operations on a POSIX file system, with errno translated
// into the io_code space so the error texts match the Windows program's.
#pragma once
#include "answer/file_ops.h"

namespace bq::posix {

// errno to io_code; an errno with no counterpart becomes io_code::kErrno | errno.
int IoCodeFromErrno(int err);

class PosixFileOps : public FileOps {
 public:
  void Remove(const std::string& path) override;
  int CreateTempBeside(const std::string& target, std::string* temp_path,
                       std::unique_ptr<WritableFile>* file) override;
  int Replace(const std::string& from, const std::string& to) override;
};

}  // namespace bq::posix
