// Every operation is relative to a directory descriptor (the program's folder
// when anchored), so the folder is never looked up by name at write time. The
// temporary file is private (0600) until it is complete; it gets the final
// mode just before it takes the answer's name. A read-only file is one with no
// write bit at all, the counterpart of Windows' read-only attribute: it is
// neither deleted nor replaced, not even by root. Anything else is up to the
// folder's permissions, as for any POSIX program.
#include "backends/posix/posix_file_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "answer/io_error.h"
#include "text/paths.h"

namespace bq::posix {

namespace {

class PosixFile : public WritableFile {
 public:
  PosixFile(int fd, mode_t final_mode) : fd_(fd), final_mode_(final_mode) {}
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_.Get(), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return IoCodeFromErrno(errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  int Flush() override { return ::fsync(fd_.Get()) == 0 ? 0 : IoCodeFromErrno(errno); }
  int Close() override {
    // Complete now: readable as a plainly created file would be.
    const int chmod_error = ::fchmod(fd_.Get(), final_mode_) == 0 ? 0 : errno;
    const int fd = fd_.Release();
    if (::close(fd) != 0) return IoCodeFromErrno(errno);
    return chmod_error ? IoCodeFromErrno(chmod_error) : 0;
  }

 private:
  UniqueFd fd_;
  mode_t final_mode_;
};

// `name` in `dir` is a file (not a directory, not a link) with no write bit.
bool IsReadOnlyFile(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return false;  // a link itself is replaced
  return (st.st_mode & 0222) == 0;
}

constexpr std::string_view kSeparators = "/";

std::uint64_t RandomBits() {
  std::uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(::getpid()) ^
         static_cast<std::uint64_t>(ts.tv_sec);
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
      // A mount point (a bind-mounted file) cannot be replaced or removed.
      return io_code::kBusy;
    default:
      return io_code::kErrno | err;
  }
}

PosixFileOps::PosixFileOps() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  final_mode_ = 0666 & ~mask;
}

int PosixFileOps::Resolve(const std::string& path, int* dir, std::string* name) const {
  if (!anchored_) {
    *dir = AT_FDCWD;
    *name = path;
    return 0;
  }
  const std::string_view folder = FolderPart(path, kSeparators);
  if (dir_.Get() < 0 || folder.empty() || folder != folder_) return io_code::kPathNotFound;
  *dir = dir_.Get();
  *name = std::string(NamePart(path, kSeparators));
  return name->empty() ? io_code::kPathNotFound : 0;
}

void PosixFileOps::Remove(const std::string& path) {
  int dir = -1;
  std::string name;
  if (Resolve(path, &dir, &name) || IsReadOnlyFile(dir, name)) return;
  ::unlinkat(dir, name.c_str(), 0);
}

int PosixFileOps::CreateTempBeside(const std::string& target, std::string* temp_path,
                                   std::unique_ptr<WritableFile>* file) {
  int dir = -1;
  std::string name;
  if (int err = Resolve(target, &dir, &name)) return err;
  // A dot name beside the target with a fresh random suffix, created
  // exclusively: a file left by a crashed run is never reused.
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string folder(FolderPart(target, kSeparators));
  const std::string base(NamePart(target, kSeparators));
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string temp = "." + base + ".";
    std::uint64_t bits = RandomBits();
    for (int i = 0; i < 6; ++i, bits /= 62) temp += kChars[bits % 62];
    const std::string at = anchored_ ? temp : folder + temp;
    const int fd =
        ::openat(dir, at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      *temp_path = folder + temp;
      *file = std::make_unique<PosixFile>(fd, final_mode_);
      return 0;
    }
    err = errno;
  }
  return IoCodeFromErrno(err);
}

int PosixFileOps::Replace(const std::string& from, const std::string& to) {
  int from_dir = -1, to_dir = -1;
  std::string from_name, to_name;
  if (int err = Resolve(from, &from_dir, &from_name)) return err;
  if (int err = Resolve(to, &to_dir, &to_name)) return err;
  if (IsReadOnlyFile(to_dir, to_name)) return io_code::kAccessDenied;
  if (::renameat(from_dir, from_name.c_str(), to_dir, to_name.c_str()) != 0) {
    return IoCodeFromErrno(errno);
  }
  // Make the new name durable too.
  if (anchored_) {
    ::fsync(to_dir);
  } else {
    const std::string folder(FolderPart(to, kSeparators));
    UniqueFd d(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.Get() >= 0) ::fsync(d.Get());
  }
  return 0;
}

}  // namespace bq::posix
