// Paths reach us as UTF-8 (the module path as GetModuleFileNameW gave it) and
// go to the system in UTF-16: never through the ANSI code page, whose
// best-fit letters would turn a fullwidth reverse solidus into a real one,
// "ā" into "a", Cyrillic under 1252 into "?" and cut a double-byte name
// wrongly. Only the answer's bytes are in the code page.
#include "backends/win32/win32_file_ops.h"

#include "backends/win32/win32_api.h"

#include "answer/io_error.h"
#include "backends/win32/win32_handles.h"
#include "backends/win32/win32_text.h"

namespace bq::win32 {

namespace {

int LastError() {
  const DWORD e = ::GetLastError();
  return e ? static_cast<int>(e) : ERROR_GEN_FAILURE;
}

// The path the system knows the open file or folder by, links resolved.
std::wstring FinalPathOf(HANDLE h) {
  std::wstring path(512, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// What the open file `h`, reached by `path`, is. A symbolic link is a reparse
// point on Windows; Wine shows a Unix link to a file as that file, so a file
// whose real place is not the folder of `path` counts as a link too.
FileFacts FactsOfHandle(HANDLE h, const std::wstring& path) {
  FileFacts f;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return f;
  f.exists = true;
  f.directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  f.read_only = !f.directory && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  f.link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  f.links = info.nNumberOfLinks;
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    f.delete_pending = standard.DeletePending;
  }
  if (!f.link && !f.directory) {
    const std::size_t cut = path.find_last_of(L"\\/");
    std::wstring folder = path.substr(0, cut);
    if (!folder.empty() && folder.back() == L':') folder += L'\\';  // a drive's root
    UniqueFile dir(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring real = FinalPathOf(h);
    std::wstring expected = dir ? FinalPathOf(dir.get()) : std::wstring();
    if (!real.empty() && !expected.empty()) {
      if (expected.back() != L'\\') expected += L'\\';
      f.link = !SameName(real, expected + path.substr(cut + 1));
    }
  }
  return f;
}

class Win32File : public WritableFile {
 public:
  Win32File(UniqueFile file, std::wstring path) : file_(std::move(file)), path_(std::move(path)) {}
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(file_.get(), data, chunk, &written, nullptr)) return LastError();
      if (written == 0) return ERROR_HANDLE_DISK_FULL;
      data += written;
      size -= written;
    }
    return 0;
  }
  int Flush() override { return ::FlushFileBuffers(file_.get()) ? 0 : LastError(); }
  int Close() override {
    // Out of the guard first: whatever CloseHandle answers, the handle is gone.
    return ::CloseHandle(file_.release()) ? 0 : LastError();
  }
  int Truncate() override {
    if (::SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      return LastError();
    }
    return ::SetEndOfFile(file_.get()) ? 0 : LastError();
  }
  FileFacts Facts() override { return FactsOfHandle(file_.get(), path_); }

 private:
  UniqueFile file_;
  std::wstring path_;
};

// The access a file of ours is opened with: writing, and reading what it is.
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;

}  // namespace

std::wstring ExtendedPath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';  // the extended form takes no other separator
  }
  if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  if (wide.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  // Not a full path (no module path was found): nothing, so that every call
  // fails rather than writing into the current folder.
  return {};
}

FileFacts Win32FileOps::Inspect(const std::string& path) {
  const std::wstring wide = ExtendedPath(path);
  // Opened for nothing but its attributes, with every sharing, and never
  // through a link: what the name itself is.
  UniqueFile h(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
  if (h) return FactsOfHandle(h.get(), wide);
  // Windows will not open a file that is being deleted, but the folder still
  // lists it until its last holder lets go.
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW(wide.c_str(), &found);
  FileFacts f;
  if (find == INVALID_HANDLE_VALUE) return f;
  ::FindClose(find);
  f.exists = true;
  f.directory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  f.read_only = !f.directory && (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  f.link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  return f;
}

int Win32FileOps::CreateNew(const std::string& path, std::unique_ptr<WritableFile>* file) {
  std::wstring wide = ExtendedPath(path);
  UniqueFile h(::CreateFileW(wide.c_str(), kWriteAccess, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const int e = LastError();
    return e == ERROR_ALREADY_EXISTS ? io_code::kFileExists : e;
  }
  *file = std::make_unique<Win32File>(std::move(h), std::move(wide));
  return 0;
}

int Win32FileOps::OpenExisting(const std::string& path, std::unique_ptr<WritableFile>* file) {
  std::wstring wide = ExtendedPath(path);
  // The link itself where the system has one, so that Facts shows it.
  UniqueFile h(::CreateFileW(wide.c_str(), kWriteAccess,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return LastError();
  *file = std::make_unique<Win32File>(std::move(h), std::move(wide));
  return 0;
}

int Win32FileOps::Rename(const std::string& from, const std::string& to) {
  return ::MoveFileExW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastError();
}

int Win32FileOps::Remove(const std::string& path) {
  return ::DeleteFileW(ExtendedPath(path).c_str()) ? 0 : LastError();
}

std::vector<std::string> Win32FileOps::Names(const std::string& folder) {
  std::vector<std::string> names;
  const std::wstring wide = ExtendedPath(folder);
  if (wide.empty()) return names;
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW((wide + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(Utf8FromWide(found.cFileName));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

std::uint32_t Win32FileOps::NameSeed() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  return ::GetCurrentProcessId() * 0x10001u ^ ::GetTickCount() ^
         static_cast<std::uint32_t>(counter.LowPart);
}

}  // namespace bq::win32
