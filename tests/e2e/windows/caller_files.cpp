// The caller fixture's file probes: a reader holding the answer file open,
// and whether this Wine session can write in a folder.

#include "caller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bq_caller {

// hold PATH FLAG [--share-delete]: opens PATH for reading without delete
// sharing (with it, given --share-delete), as a reader might, and keeps it
// open until FLAG exists.
int Hold(int argc, char** argv) {
  if (argc < 4) return 2;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE |
                      (Flag(argc, argv, "--share-delete") ? FILE_SHARE_DELETE : 0);
  HANDLE h = ::CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Say("hold-failed %lu", ::GetLastError());
    return 1;
  }
  Say("held");
  for (int i = 0; i < 6000 && !Exists(argv[3]); ++i) ::Sleep(10);
  ::CloseHandle(h);
  Say("released");
  return 0;
}

// canwrite DIR: whether this session's Wine can create a file in DIR.
int CanWrite(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string probe = std::string(argv[2]) + "\\probe.tmp";
  HANDLE h = ::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Say("writable 0 error %lu", ::GetLastError());
    return 0;
  }
  ::CloseHandle(h);
  ::DeleteFileA(probe.c_str());
  Say("writable 1");
  return 0;
}

}  // namespace bq_caller
