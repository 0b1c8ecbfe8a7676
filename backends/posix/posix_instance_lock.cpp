// The lock directory checks and the flock. O_CLOEXEC matters: a child that
// inherited the descriptor would hold the lock after we end.
#include "backends/posix/posix_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace bq::posix {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool IsPrivateDirectory(const std::string& dir, uid_t uid) {
  struct stat st;
  if (dir.empty() || ::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700;
}

std::string LockDirectory(const char* xdg_runtime_dir, const char* tmpdir, uid_t uid,
                          std::string_view name) {
  if (xdg_runtime_dir && *xdg_runtime_dir && IsPrivateDirectory(xdg_runtime_dir, uid)) {
    return xdg_runtime_dir;
  }
  // A relative TMPDIR would put the guard wherever we were started from.
  std::string base = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string dir = base + "/" + std::string(name) + "-" + std::to_string(uid);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the directory is new and ours.
    ::chmod(dir.c_str(), 0700);
  }
  // Whether we made it or found it, it must be ours alone.
  return IsPrivateDirectory(dir, uid) ? dir : std::string();
}

std::string LockFileName(std::string_view name, std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon != std::string_view::npos) {
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string_view::npos) display = display.substr(0, dot);
  }
  std::string file(name);
  if (!display.empty()) {
    file += '-';
    for (char c : display) file += c == '/' ? '_' : c;
  }
  return file + ".lock";
}

InstanceGuard InstanceLock::Acquire(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.Get() < 0) return InstanceGuard::Unavailable;
  while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? InstanceGuard::AlreadyRunning : InstanceGuard::Unavailable;
  }
  fd_ = std::move(fd);
  return InstanceGuard::Acquired;
}

}  // namespace bq::posix
