// The answer file's primitives on Windows, through the wide file calls:
// CreateFileW, FlushFileBuffers, MoveFileExW, DeleteFileW and the attribute
// and handle queries. GetLastError codes pass through unchanged: they are the
// io_code space.
#pragma once
#include <string>

#include "answer/file_ops.h"

namespace bq::win32 {

// The UTF-8 path the core holds as the wide extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), which the file calls take past MAX_PATH;
// empty for a path that is not a full one.
std::wstring ExtendedPath(const std::string& path);

class Win32FileOps : public FileOps {
 public:
  FileFacts Inspect(const std::string& path) override;
  int CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  int OpenExisting(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  std::vector<std::string> Names(const std::string& folder) override;
  std::uint32_t NameSeed() override;
};

}  // namespace bq::win32
