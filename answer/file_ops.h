// The primitives the answer write needs of a file system, so that the write
// policy itself (answer_file.cpp) is portable and its failure paths can be
// tested with injected faults. Every operation returns 0 or an error code in
// the io_code space (answer/io_error.h). Paths are spelt as the backend's
// module path is: UTF-8 on Windows, the system's bytes elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bq {

// What a name is, as the system reports it without following a link.
struct FileFacts {
  bool exists = false;
  bool directory = false;
  bool read_only = false;  // Windows' attribute; elsewhere, a file with no write bit at all
  // The name leads to a file somewhere else: a symbolic link or another
  // reparse point, or (where the system hides links) a file whose real place
  // is not the folder it was opened in.
  bool link = false;
  unsigned links = 1;           // names the file has (hard links)
  bool delete_pending = false;  // deleted, waiting for the last holder to let go
  bool owned = true;            // made by this user, where the system keeps owners
  // Still being written by the one who made it (another copy of ours, in
  // another session), where the system can tell.
  bool in_use = false;
};

class WritableFile {
 public:
  // Closes without reporting; a file that was not closed with Close() is abandoned.
  virtual ~WritableFile() = default;
  virtual int Write(const char* data, std::size_t size) = 0;  // all of it, or an error
  virtual int Flush() = 0;                                    // through to the disk
  virtual int Close() = 0;
  // Empties the file and goes back to its start.
  virtual int Truncate() = 0;
  // What the open file is (the file itself, whatever name led to it).
  virtual FileFacts Facts() = 0;
};

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual FileFacts Inspect(const std::string& path) = 0;
  // A new, empty file for writing, never one that is there already:
  // io_code::kFileExists when the name is taken.
  virtual int CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;
  // The file that is there, for writing in place; not through a link where
  // the system can refuse that.
  virtual int OpenExisting(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;
  // Moves `from` over `to` in one step, replacing a file there; durable once done.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // The names in `folder` (spelt up to and including its last separator).
  virtual std::vector<std::string> Names(const std::string& folder) = 0;
  // Fresh bits for temporary names: different in every process.
  virtual std::uint32_t NameSeed() = 0;
};

}  // namespace bq
