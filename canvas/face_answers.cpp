// The store behind FaceAnswers: a small text file, one item a line, each
// field escaped so that no name can break a line or a field:
//
//   brimquell-faces 1
//   fontconfig 21401            the library's version
//   program Brimquell           fontconfig's rules may test the program's name
//   env LANG=C.UTF-8            each variable fontconfig reads ("env FC_LANG" when unset)
//   path /etc/fonts/conf.d <device> <inode> <size> <mode> <mtime> <ctime>
//   path /home/u/.fonts gone 2  a place that did not exist (and why: errno)
//   answer <request> <pattern>  fontconfig's answer as it writes a name
//   end 42                      how many lines came before: the file is whole
//
// A folder's times change when a file is added, removed or renamed in it, a
// file's change time when it is written, replaced, or its permissions change:
// the same rule fontconfig's own caches are kept by.
#include "canvas/face_answers.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace bq::canvas {

namespace {

constexpr char kMagic[] = "brimquell-faces 1";
// Far above what a few faces take (about 3 KB each); a larger file is not ours.
constexpr off_t kMaxBytes = 1 << 20;

// What fontconfig's set-up and matching read from the environment: its own
// variables, the language the names are chosen in, and the folders the
// user's configuration and fonts are found by.
constexpr const char* kVariables[] = {
    "FONTCONFIG_FILE",
    "FONTCONFIG_PATH",
    "FONTCONFIG_SYSROOT",
    "FC_LANG",
    "LC_ALL",
    "LC_CTYPE",
    "LANG",
    "HOME",
    "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",
    "XDG_CACHE_HOME",
    "XDG_DATA_DIRS",
    "XDG_CONFIG_DIRS",
};

// The elements of an answer that no drawing reads: the coverage by language
// and the names in other languages, most of an answer's size.
constexpr const char* kUnread[] = {
    FC_LANG,       FC_FAMILYLANG, FC_STYLELANG,       FC_FULLNAME, FC_FULLNAMELANG,
    FC_CAPABILITY, FC_FOUNDRY,    FC_POSTSCRIPT_NAME, FC_NAMELANG, FC_PRGNAME,
};

std::string Escape(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c <= ' ' || c == '%' || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string::npos) return fields;
    start = space + 1;
  }
}

// A place as the stamp holds it: what stat says of it, or why it said nothing.
std::string PlaceStamp(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return "gone " + std::to_string(errno);
  char text[200];
  std::snprintf(text, sizeof text, "%llu %llu %lld %o %lld.%09ld %lld.%09ld",
                static_cast<unsigned long long>(s.st_dev),
                static_cast<unsigned long long>(s.st_ino), static_cast<long long>(s.st_size),
                static_cast<unsigned>(s.st_mode), static_cast<long long>(s.st_mtim.tv_sec),
                s.st_mtim.tv_nsec, static_cast<long long>(s.st_ctim.tv_sec), s.st_ctim.tv_nsec);
  return text;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

void AddAll(FcStrList* list, std::vector<std::string>* out) {
  if (!list) return;
  while (const FcChar8* s = FcStrListNext(list))
    out->emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

std::string ReadWhole(const std::string& path, bool* ok) {
  *ok = false;
  // Not blocking: a FIFO in the file's place must not hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat s {};
  // Only a file of the user's own that no one else may write, as Save leaves
  // it: a store another user put there (in a cache folder shared with them)
  // would choose the files this user's program opens as faces.
  if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size <= kMaxBytes &&
      s.st_uid == ::geteuid() && !(s.st_mode & (S_IWGRP | S_IWOTH))) {
    text.resize(static_cast<std::size_t>(s.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, &text[got], text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    *ok = got == text.size();
  }
  ::close(fd);
  return text;
}

bool (*g_gate)() = nullptr;

}  // namespace

void SetFontconfigGate(bool (*ready)()) { g_gate = ready; }
bool FontconfigReady() { return !g_gate || g_gate(); }

namespace face_answers {

std::vector<std::string> EnvironmentLines() {
  std::vector<std::string> lines;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    lines.push_back(value ? std::string(name) + "=" + value : std::string(name));
  }
  return lines;
}

std::vector<std::string> ConfigurationPaths() {
  std::vector<std::string> files, paths;
  AddAll(FcConfigGetConfigFiles(nullptr), &files);
  for (const std::string& file : files) {
    paths.push_back(file);
    paths.push_back(FolderOf(file));
  }
  AddAll(FcConfigGetFontDirs(nullptr), &paths);
  // Where a user's own configuration and fonts are looked for: a file or
  // folder made there later must be seen, though none was read this time.
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string home_dir = home && *home == '/' ? home : "";
  const std::string config_dir = config && *config == '/' ? config
                                 : home_dir.empty()       ? ""
                                                          : home_dir + "/.config";
  const std::string data_dir = data && *data == '/' ? data
                               : home_dir.empty()   ? ""
                                                    : home_dir + "/.local/share";
  if (!home_dir.empty()) {
    for (const char* name : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"}) {
      paths.push_back(home_dir + name);
    }
  }
  if (!config_dir.empty()) {
    for (const char* name : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"}) {
      paths.push_back(config_dir + name);
    }
  }
  if (!data_dir.empty()) paths.push_back(data_dir + "/fonts");
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (std::string& p : paths) {
    if (!p.empty() && seen.insert(p).second) unique.push_back(std::move(p));
  }
  return unique;
}

}  // namespace face_answers

FaceAnswers::~FaceAnswers() { Clear(); }

FaceAnswers& FaceAnswers::Shared() {
  static FaceAnswers answers;
  return answers;
}

void FaceAnswers::Clear() {
  for (auto& [request, answer] : answers_) FcPatternDestroy(answer.pattern);
  answers_.clear();
}

bool FaceAnswers::Load(const std::string& path) {
  Clear();
  in_use_ = true;
  changed_ = false;
  bool read = false;
  const std::string text = path.empty() ? std::string() : ReadWhole(path, &read);
  if (!read) return false;
  const std::vector<std::string> environment = face_answers::EnvironmentLines();
  std::size_t env_seen = 0, lines = 0;
  std::map<std::string, std::string> stamped;  // place: its stamp
  bool ok = true, ended = false;
  int stage = 0;  // the magic, the version, the program, then the rest
  std::size_t start = 0;
  while (ok && !ended && start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ok = false;  // cut short
      break;
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lines;
    if (stage == 0) {
      ok = line == kMagic;
      ++stage;
      continue;
    }
    const std::vector<std::string> f = Fields(line);
    std::string a, b;
    if (stage == 1) {
      ok = f.size() == 2 && f[0] == "fontconfig" && f[1] == std::to_string(FcGetVersion());
      ++stage;
    } else if (stage == 2) {
      ok = f.size() == 2 && f[0] == "program" && Unescape(f[1], &a) &&
           a == program_invocation_short_name;
      ++stage;
    } else if (f[0] == "env" && f.size() == 2) {
      ok = Unescape(f[1], &a) && env_seen < environment.size() && a == environment[env_seen++];
    } else if (f[0] == "path" && f.size() >= 3) {
      std::string stamp = f[2];
      for (std::size_t i = 3; i < f.size(); ++i) stamp += " " + f[i];
      ok = Unescape(f[1], &a) && PlaceStamp(a) == stamp;
      stamped[a] = stamp;
    } else if (f[0] == "answer" && f.size() == 3) {
      ok = Unescape(f[1], &a) && Unescape(f[2], &b);
      FcPattern* pattern = ok ? FcNameParse(reinterpret_cast<const FcChar8*>(b.c_str())) : nullptr;
      FcChar8* file = nullptr;
      ok = pattern && FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch &&
           stamped.count(reinterpret_cast<const char*>(file)) && !answers_.count(a);
      if (ok) {
        const std::string path = reinterpret_cast<const char*>(file);
        answers_[a] = {b, pattern, path, stamped[path], true};
      } else if (pattern) {
        FcPatternDestroy(pattern);
      }
    } else if (f[0] == "end" && f.size() == 2) {
      ok = f[1] == std::to_string(lines - 1);
      ended = true;
    } else {
      ok = false;
    }
  }
  // Every variable said, something to take, and nothing after the end.
  ok = ok && ended && start == text.size() && env_seen == environment.size() && !answers_.empty();
  if (ok) {
    loaded_stamp_ = std::move(stamped);
  } else {
    Clear();
  }
  return ok;
}

FcPattern* FaceAnswers::Find(const std::string& request) const {
  const auto it = answers_.find(request);
  return it == answers_.end() ? nullptr : FcPatternDuplicate(it->second.pattern);
}

void FaceAnswers::Forget(const std::string& request) {
  const auto it = answers_.find(request);
  if (it == answers_.end()) return;
  FcPatternDestroy(it->second.pattern);
  answers_.erase(it);
  changed_ = true;
}

void FaceAnswers::Keep(const std::string& request, const FcPattern* match,
                       std::initializer_list<const char*> only) {
  if (!in_use_ || !match) return;
  FcPattern* kept = nullptr;
  if (only.size() == 0) {
    if ((kept = FcPatternDuplicate(match))) {
      for (const char* object : kUnread) FcPatternDel(kept, object);
    }
  } else if (FcObjectSet* objects = FcObjectSetCreate()) {
    FcObjectSetAdd(objects, FC_FILE);
    for (const char* object : only) FcObjectSetAdd(objects, object);
    kept = FcPatternFilter(const_cast<FcPattern*>(match), objects);
    FcObjectSetDestroy(objects);
  }
  if (!kept) return;
  FcChar8* text = FcNameUnparse(kept);
  FcChar8* file = nullptr;
  if (!text || FcPatternGetString(kept, FC_FILE, 0, &file) != FcResultMatch) {
    std::free(text);
    FcPatternDestroy(kept);
    return;
  }
  Forget(request);
  const std::string path = reinterpret_cast<const char*>(file);
  answers_[request] = {reinterpret_cast<const char*>(text), kept, path, PlaceStamp(path)};
  std::free(text);
  changed_ = true;
}

void FaceAnswers::StampSetAside(const std::string& file) {
  set_aside_.emplace(file, PlaceStamp(file));
}

void FaceAnswers::StampConfiguration() {
  configuration_.clear();
  for (std::string& place : face_answers::ConfigurationPaths()) {
    std::string stamp = PlaceStamp(place);
    configuration_.emplace_back(std::move(place), std::move(stamp));
  }
}

bool FaceAnswers::Save(const std::string& path) const {
  if (!in_use_ || !changed_ || path.empty()) return false;
  // The answers taken from the store were chosen from the configuration it
  // was stamped with: when fontconfig was set up later (a face they did not
  // hold) from one changed since, they are not this configuration's.
  const bool loaded_hold =
      loaded_stamp_.empty() ||
      std::all_of(configuration_.begin(), configuration_.end(), [this](const auto& place) {
        const auto it = loaded_stamp_.find(place.first);
        return it != loaded_stamp_.end() && it->second == place.second;
      });
  std::vector<const std::pair<const std::string, Answer>*> kept;
  for (const auto& item : answers_) {
    if (loaded_hold || !item.second.loaded) kept.push_back(&item);
  }
  if (kept.empty()) return ::unlink(path.c_str()) == 0;  // none left to keep
  std::string text = std::string(kMagic) + "\n";
  text += "fontconfig " + std::to_string(FcGetVersion()) + "\n";
  text += "program " + Escape(program_invocation_short_name) + "\n";
  for (const std::string& line : face_answers::EnvironmentLines()) {
    text += "env " + Escape(line) + "\n";
  }
  // Each place as it was when the answers were chosen from it.
  std::vector<std::pair<std::string, std::string>> places = configuration_;
  if (places.empty()) {
    for (const std::string& place : face_answers::ConfigurationPaths()) {
      places.emplace_back(place, PlaceStamp(place));
    }
  }
  std::set<std::string> seen;
  for (const auto& [place, stamp] : places) seen.insert(place);
  for (const auto* item : kept) {
    const Answer& answer = item->second;
    if (seen.insert(answer.file).second) places.emplace_back(answer.file, answer.stamp);
  }
  for (const auto& [file, stamp] : set_aside_) {
    if (seen.insert(file).second) places.emplace_back(file, stamp);
  }
  for (const auto& [place, stamp] : places) {
    text += "path " + Escape(place) + " " + stamp + "\n";
  }
  for (const auto* item : kept) {
    text += "answer " + Escape(item->first) + " " + Escape(item->second.text) + "\n";
  }
  text += "end " + std::to_string(std::count(text.begin(), text.end(), '\n')) + "\n";
  // A whole file or none: written aside, then put in the store's place.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = ::close(fd) == 0 && done == text.size();
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace bq::canvas
