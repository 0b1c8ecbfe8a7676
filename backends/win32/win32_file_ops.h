// The answer file's operations on Windows: CreateFileA, FlushFileBuffers,
// MoveFileExA and DeleteFileA. GetLastError codes pass through unchanged: they
// are the io_code space.
#pragma once
#include "answer/file_ops.h"

namespace bq::win32 {

class Win32FileOps : public FileOps {
 public:
  void Remove(const std::string& path) override;
  int CreateTempBeside(const std::string& target, std::string* temp_path,
                       std::unique_ptr<WritableFile>* file) override;
  int Replace(const std::string& from, const std::string& to) override;
};

}  // namespace bq::win32
