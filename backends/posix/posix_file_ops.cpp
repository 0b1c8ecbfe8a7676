// A read-only file (no write bit at all) is treated as Windows treats one with
// the read-only attribute: it can be neither deleted nor replaced, not even by
// root, so a write-protected answer file fails visibly on both programs.
#include "backends/posix/posix_file_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "answer/io_error.h"
#include "app/paths.h"

namespace bq::posix {

namespace {

class PosixFile : public WritableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return IoCodeFromErrno(errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  int Flush() override { return ::fsync(fd_) == 0 ? 0 : IoCodeFromErrno(errno); }
  int Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : IoCodeFromErrno(errno);
  }

 private:
  int fd_;
};

// The file at `path` exists, is not a directory, and has no write permission
// for us or no write bit at all.
bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (S_ISLNK(st.st_mode)) return false;  // the link itself is replaced, not its target
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

constexpr std::string_view kSeparators = "/";

std::string FolderOf(const std::string& path) { return std::string(FolderPart(path, kSeparators)); }
std::string BaseNameOf(const std::string& path) { return std::string(NamePart(path, kSeparators)); }

mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return io_code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
      return io_code::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return io_code::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return io_code::kDiskFull;
    case EBUSY:
      return io_code::kSharingViolation;
    default:
      return io_code::kErrno | err;
  }
}

void PosixFileOps::Remove(const std::string& path) {
  if (IsReadOnlyFile(path)) return;
  ::unlink(path.c_str());
}

int PosixFileOps::CreateTempBeside(const std::string& target, std::string* temp_path,
                                   std::unique_ptr<WritableFile>* file) {
  // A dot name beside the target; mkostemp makes the suffix unique, so a file
  // left by a crashed run is never reused.
  std::string name = FolderOf(target) + "." + BaseNameOf(target) + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return IoCodeFromErrno(errno);
  ::fchmod(fd, CreationMode());  // as a plainly created file would be, not mkstemp's 0600
  *temp_path = name;
  *file = std::make_unique<PosixFile>(fd);
  return 0;
}

int PosixFileOps::Replace(const std::string& from, const std::string& to) {
  if (IsReadOnlyFile(to)) return io_code::kAccessDenied;
  if (::rename(from.c_str(), to.c_str()) != 0) return IoCodeFromErrno(errno);
  // Make the new name durable too.
  const std::string folder = FolderOf(to);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace bq::posix
