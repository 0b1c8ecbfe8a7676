// Paths are the system's 8-bit strings, so the ANSI entry points take them as
// they are. The temporary file is created with CREATE_NEW under a name of its
// own, so a file left by a crashed run is never reused or overwritten.
#include "backends/win32/win32_file_ops.h"

#include "backends/win32/win32_api.h"

#include <cstdint>

#include "answer/temp_name.h"
#include "backends/win32/win32_handles.h"
#include "text/paths.h"

namespace bq::win32 {

namespace {

class Win32File : public WritableFile {
 public:
  explicit Win32File(UniqueFile file) : file_(std::move(file)) {}
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(file_.get(), data, chunk, &written, nullptr)) return Error();
      if (written == 0) return ERROR_HANDLE_DISK_FULL;
      data += written;
      size -= written;
    }
    return 0;
  }
  int Flush() override { return ::FlushFileBuffers(file_.get()) ? 0 : Error(); }
  int Close() override {
    // Out of the guard first: whatever CloseHandle answers, the handle is gone.
    return ::CloseHandle(file_.release()) ? 0 : Error();
  }

 private:
  static int Error() {
    const DWORD e = ::GetLastError();
    return e ? static_cast<int>(e) : ERROR_GEN_FAILURE;
  }
  UniqueFile file_;
};

constexpr std::string_view kSeparators = "\\/";

DWORD LastError() {
  const DWORD e = ::GetLastError();
  return e ? e : ERROR_GEN_FAILURE;
}

// RewriteInPlace's answer when `to` cannot be opened for writing at all.
constexpr DWORD kCannotOpen = ~DWORD{0};

// Truncates `to` and writes the bytes of `from` into it, through to the disk.
// A failure part way leaves `to` empty rather than holding half an answer.
DWORD RewriteInPlace(const std::string& from, const std::string& to) {
  UniqueFile target(::CreateFileA(to.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target) return kCannotOpen;
  UniqueFile source(::CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) return LastError();
  auto fail = [&](DWORD error) {
    ::SetFilePointer(target.get(), 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(target.get());
    return error;
  };
  if (!::SetEndOfFile(target.get())) return LastError();
  static char buffer[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(source.get(), buffer, sizeof buffer, &got, nullptr)) return fail(LastError());
    if (got == 0) break;
    for (DWORD done = 0; done < got;) {
      DWORD written = 0;
      if (!::WriteFile(target.get(), buffer + done, got - done, &written, nullptr)) {
        return fail(LastError());
      }
      if (written == 0) return fail(ERROR_HANDLE_DISK_FULL);
      done += written;
    }
  }
  if (!::FlushFileBuffers(target.get())) return fail(LastError());
  return 0;
}

std::string FolderOf(const std::string& path) { return std::string(FolderPart(path, kSeparators)); }
std::string BaseNameOf(const std::string& path) { return std::string(NamePart(path, kSeparators)); }

}  // namespace

void Win32FileOps::Remove(const std::string& path) { ::DeleteFileA(path.c_str()); }

int Win32FileOps::CreateTempBeside(const std::string& target, std::string* temp_path,
                                   std::unique_ptr<WritableFile>* file) {
  const std::string folder = FolderOf(target), base = BaseNameOf(target);
  const std::uint32_t seed = ::GetCurrentProcessId() * 0x10001u ^ ::GetTickCount();
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::string name = folder + TempNameFor(base, seed, attempt);
    UniqueFile h(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h) {
      *temp_path = name;
      *file = std::make_unique<Win32File>(std::move(h));
      return 0;
    }
    error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
  }
  return error ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int Win32FileOps::Replace(const std::string& from, const std::string& to) {
  // Windows refuses to replace a file with the read-only attribute; Wine run
  // by root replaces it anyway, so the rule is kept here, not left to the host.
  const DWORD attributes = ::GetFileAttributesA(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ERROR_ACCESS_DENIED;
  }
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const DWORD e = ::GetLastError();
  // A reader that opened the old answer without delete sharing blocks the
  // move, but it lets the file be written: the answer then goes in place.
  const bool held = (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) &&
                    attributes != INVALID_FILE_ATTRIBUTES &&
                    !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (held) {
    const DWORD rewrite = RewriteInPlace(from, to);
    if (rewrite == 0) {
      ::DeleteFileA(from.c_str());
      return 0;
    }
    // Not even writable in place: the move's own refusal says it best.
    if (rewrite != kCannotOpen) return static_cast<int>(rewrite);
  }
  return e ? static_cast<int>(e) : ERROR_GEN_FAILURE;
}

}  // namespace bq::win32
