// One copy per user and display: an exclusive flock on a lock file in a
// directory only the user can reach. The kernel drops the lock with the
// process, however it ends, so a crash never leaves a stale guard behind.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "forms/platform.h"

namespace bq::posix {

// Owns one file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

// `dir` is a real directory (not a symbolic link) owned by `uid` with mode 0700:
// nobody else can plant or remove a file in it.
bool IsPrivateDirectory(const std::string& dir, uid_t uid);

// Where the lock lives: `xdg_runtime_dir` when it is set and private to `uid`,
// else "<tmpdir or /tmp>/<name>-<uid>", created 0700 when missing and checked
// the same way. Empty when neither is usable.
std::string LockDirectory(const char* xdg_runtime_dir, const char* tmpdir, uid_t uid,
                          std::string_view name);

// The lock file's name for `name` on `display`: the screen number does not
// count (":0" and ":0.0" are one session) and a '/' cannot split the name.
std::string LockFileName(std::string_view name, std::string_view display);

class InstanceLock {
 public:
  // Opens (creating 0600, never through a link) and locks `path`; the
  // descriptor is kept, without inheritance by children, until this object goes.
  InstanceGuard Acquire(const std::string& path);

 private:
  UniqueFd fd_;
};

}  // namespace bq::posix
