// /proc/self/exe or the exec name for the program's folder, clock_gettime,
// and the UTF-8 repair for display.
#include "backends/posix/posix_system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "text/paths.h"
#include "text/utf8.h"

namespace bq::posix {

namespace {

constexpr std::string_view kSeparators = "/";

// A folder opened for the *at calls and for fsync; one we may only search
// (mode 0311) still serves the *at calls.
UniqueFd OpenFolder(int at, std::string_view folder) {
  const std::string name = folder.empty() ? std::string(".") : std::string(folder);
  UniqueFd fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 && errno == EACCES) {
    fd = UniqueFd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return fd;
}

std::string ReadLink(int at, const char* name) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlinkat(at, name, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
    // readlink truncates silently: try again with more room.
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

UniqueFd OpenFolder(std::string_view folder) { return OpenFolder(AT_FDCWD, folder); }

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number: this one. Not O_CLOEXEC: a child
    // should find them open too.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

ProgramLocation ProgramFromProcExe() {
  ProgramLocation found;
  std::string path = ReadLink(AT_FDCWD, "/proc/self/exe");
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    path.resize(path.size() - kDeleted.size());
  }
  if (path.empty() || path[0] != '/') return found;
  found.folder = OpenFolder(AT_FDCWD, FolderPart(path, kSeparators));
  if (found.Found()) found.path = std::move(path);
  return found;
}

ProgramLocation ProgramFromExecName(const char* exec_name) {
  ProgramLocation none;
  if (!exec_name || !*exec_name) return none;
  std::string path = exec_name;
  // fexecve and execveat name the file by a descriptor, which needs /proc.
  if (StartsWith(path, "/dev/fd/") || StartsWith(path, "/proc/")) return none;
  if (path[0] != '/') {
    // Relative to the current directory, which is still the start-up one.
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) {
      path = std::string(cwd.data()) + "/" + path;
    } else if (path.find('/') == std::string::npos) {
      path = "./" + path;  // the directory has no name we can spell: keep a folder part
    }
  }
  UniqueFd folder = OpenFolder(AT_FDCWD, FolderPart(path, kSeparators));
  // A link (a command installed as a link in a bin folder) leads to the real file.
  for (int hops = 0; folder.Get() >= 0 && hops < 40; ++hops) {
    const std::string name(NamePart(path, kSeparators));
    struct stat st;
    if (name.empty() || ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return none;
    }
    if (S_ISREG(st.st_mode)) return ProgramLocation{std::move(path), std::move(folder)};
    if (!S_ISLNK(st.st_mode)) return none;
    const std::string target = ReadLink(folder.Get(), name.c_str());
    if (target.empty()) return none;
    // openat ignores the descriptor for an absolute target.
    UniqueFd next = OpenFolder(folder.Get(), FolderPart(target, kSeparators));
    path = target[0] == '/' ? target : std::string(FolderPart(path, kSeparators)) + target;
    folder = std::move(next);
  }
  return none;
}

ProgramLocation FindProgram() {
  ProgramLocation found = ProgramFromProcExe();
  if (found.Found()) return found;
  return ProgramFromExecName(reinterpret_cast<const char*>(::getauxval(AT_EXECFN)));
}

std::string UserCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (xdg && *xdg == '/') {
    folder = xdg;
  } else if (home && *home == '/') {
    folder = std::string(home) + "/.cache";
  } else {
    return {};
  }
  // Only a folder of this user's own, or one made in a folder of theirs: a
  // program started with another user's HOME (sudo keeping it) must not
  // leave them a cache folder they cannot write.
  const auto owned = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  };
  if (owned(folder)) return folder;
  const std::size_t slash = folder.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  if (!owned(parent) || ::mkdir(folder.c_str(), 0700) != 0) return {};
  return folder;
}

long MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::uint32_t MonotonicClock() {
  timespec ts{};
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    const std::uint64_t ns = static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(ts.tv_nsec);
    return static_cast<std::uint32_t>(ns);
  }
  // No monotonic clock: a millisecond tick from the wall clock.
  return static_cast<std::uint32_t>(::time(nullptr) * 1000);
}

std::string Utf8ForDisplay(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = utf8::SequenceLength(bytes, pos);
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (len == 1 && lead >= 0x80) {
      utf8::Append(out, lead);
    } else {
      out.append(bytes, pos, len);
    }
    pos += len;
  }
  return out;
}

}  // namespace bq::posix
