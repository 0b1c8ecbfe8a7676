// Every operation is relative to a directory descriptor (the program's folder
// when anchored), so the folder is never looked up by name at write time. A
// new file is private (0600) until it is complete; it gets the final mode
// just before it is closed. What the answer write decides (the read-only
// rule among it) is in answer/answer_file.cpp; here are only the system calls.
#include "backends/posix/posix_file_ops.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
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

FileFacts FactsOf(const struct stat& st) {
  FileFacts f;
  f.exists = true;
  f.directory = S_ISDIR(st.st_mode);
  f.link = S_ISLNK(st.st_mode);
  f.links = static_cast<unsigned>(st.st_nlink);
  f.owned = st.st_uid == ::geteuid();
  // A read-only file is one with no write bit at all, the counterpart of
  // Windows' read-only attribute; anything else is up to the folder's
  // permissions, as for any POSIX program. A link itself is replaced.
  f.read_only = !f.directory && !f.link && (st.st_mode & 0222) == 0;
  return f;
}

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
    const int chmod_error =
        final_mode_ && ::fchmod(fd_.Get(), final_mode_) != 0 ? errno : 0;
    const int fd = fd_.Release();
    if (::close(fd) != 0) return IoCodeFromErrno(errno);
    return chmod_error ? IoCodeFromErrno(chmod_error) : 0;
  }
  int Truncate() override {
    if (::ftruncate(fd_.Get(), 0) != 0) return IoCodeFromErrno(errno);
    return ::lseek(fd_.Get(), 0, SEEK_SET) == 0 ? 0 : IoCodeFromErrno(errno);
  }
  FileFacts Facts() override {
    struct stat st;
    return ::fstat(fd_.Get(), &st) == 0 ? FactsOf(st) : FileFacts{};
  }

 private:
  UniqueFd fd_;
  mode_t final_mode_;  // 0: the file keeps its mode (one written in place)
};

constexpr std::string_view kSeparators = "/";

}  // namespace

int IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return io_code::kPathNotFound;
    case EEXIST:
      return io_code::kFileExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case ETXTBSY:
    case ELOOP:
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

FileFacts PosixFileOps::Inspect(const std::string& path) {
  int dir = -1;
  std::string name;
  struct stat st;
  if (Resolve(path, &dir, &name) || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {};
  }
  FileFacts f = FactsOf(st);
  if (S_ISREG(st.st_mode)) {
    // A write at work holds its new file locked (CreateNew) until it closes it.
    UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    f.in_use = fd.Get() >= 0 && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  }
  return f;
}

int PosixFileOps::CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) {
  int dir = -1;
  std::string name;
  if (int err = Resolve(path, &dir, &name)) return err;
  const int fd =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return IoCodeFromErrno(errno);
  // Locked while it is written, so that another copy clearing what killed
  // writes left (answer_file.cpp) sees it is in use; the lock goes with the
  // descriptor, a killed write's with its process.
  ::flock(fd, LOCK_EX | LOCK_NB);
  *file = std::make_unique<PosixFile>(fd, final_mode_);
  return 0;
}

int PosixFileOps::OpenExisting(const std::string& path, std::unique_ptr<WritableFile>* file) {
  int dir = -1;
  std::string name;
  if (int err = Resolve(path, &dir, &name)) return err;
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return IoCodeFromErrno(errno);
  *file = std::make_unique<PosixFile>(fd, 0);
  return 0;
}

int PosixFileOps::Rename(const std::string& from, const std::string& to) {
  int from_dir = -1, to_dir = -1;
  std::string from_name, to_name;
  if (int err = Resolve(from, &from_dir, &from_name)) return err;
  if (int err = Resolve(to, &to_dir, &to_name)) return err;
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

int PosixFileOps::Remove(const std::string& path) {
  int dir = -1;
  std::string name;
  if (int err = Resolve(path, &dir, &name)) return err;
  return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : IoCodeFromErrno(errno);
}

std::vector<std::string> PosixFileOps::Names(const std::string& folder) {
  std::vector<std::string> names;
  if (anchored_ && (dir_.Get() < 0 || folder != folder_)) return names;
  const int fd = anchored_ ? ::openat(dir_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : ::open(folder.empty() ? "." : folder.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

std::uint32_t PosixFileOps::NameSeed() {
  std::uint32_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(ts.tv_nsec) ^ static_cast<std::uint32_t>(::getpid() << 16) ^
         static_cast<std::uint32_t>(ts.tv_sec);
}

}  // namespace bq::posix
