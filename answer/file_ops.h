// The few file operations the answer write needs, so that the write itself is
// portable and its failure paths can be tested with injected faults. Every
// operation returns 0 or an error code in the io_code space (answer/io_error.h).
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace bq {

class WritableFile {
 public:
  // Closes without reporting; a file that was not closed with Close() is abandoned.
  virtual ~WritableFile() = default;
  virtual int Write(const char* data, std::size_t size) = 0;  // all of it, or an error
  virtual int Flush() = 0;                                    // through to the disk
  virtual int Close() = 0;
};

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Deletes the file at `path`; the outcome is not reported. A read-only file
  // is not deleted (as on Windows, where a read-only file refuses deletion).
  virtual void Remove(const std::string& path) = 0;
  // Creates a new, empty file with a name of its own in the folder of
  // `target`, for writing; sets *temp_path to it.
  virtual int CreateTempBeside(const std::string& target, std::string* temp_path,
                               std::unique_ptr<WritableFile>* file) = 0;
  // Moves `from` over `to` in one step, replacing a file there unless it is
  // read-only. Where another program holds `to` open in a way that forbids the
  // move but not writing (a Windows reader without delete sharing), `from`'s
  // bytes are written into `to` in place instead and `from` is removed.
  virtual int Replace(const std::string& from, const std::string& to) = 0;
};

}  // namespace bq
