// The caller fixture's count of the program's GDI objects, read from the
// process's GDI handle table, in all and by type.

#include "caller.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace bq_caller {

// The program's live GDI objects, read from its GDI handle table (Wine has no
// GetGuiResources): the PEB holds the table's address at 0x94; 0x10000
// entries of 24 bytes, byte 14 (the type) non-zero while the object lives.
long CountGdiObjects(DWORD pid, std::string* kinds) {
  using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  HANDLE process = ::OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!query || !process) return -1;
  struct {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity, priority, pid, parent;
  } basic{};
  long live = -1;
  std::uint32_t table = 0;
  constexpr std::size_t kEntries = 0x10000, kEntrySize = 24;
  std::vector<unsigned char> entries(kEntries * kEntrySize);
  SIZE_T got = 0;
  if (query(process, 0, &basic, sizeof basic, nullptr) == 0 &&
      ::ReadProcessMemory(process, static_cast<char*>(basic.peb) + 0x94, &table, sizeof table,
                          &got) &&
      table &&
      ::ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<ULONG_PTR>(table)),
                          entries.data(), entries.size(), &got) &&
      got == entries.size()) {
    live = 0;
    std::map<int, long> by_type;
    for (std::size_t i = 0; i < kEntries; ++i) {
      const int type = entries[i * kEntrySize + 14];
      if (type) ++live, ++by_type[type];
    }
    for (const auto& [type, count] : by_type) {
      *kinds += " " + std::to_string(type) + ":" + std::to_string(count);
    }
  }
  ::CloseHandle(process);
  return live;
}

// gdi: how many GDI objects the program's process holds now, then how many of
// each type (type:count), to tell what grew.
int Gdi() {
  HWND form = WaitFor(FindForm, 5000);
  DWORD pid = 0;
  if (!form || !::GetWindowThreadProcessId(form, &pid)) return 1;
  std::string kinds;
  const long n = CountGdiObjects(pid, &kinds);
  Say("gdi %ld types%s", n, kinds.c_str());
  return n < 0 ? 1 : 0;
}

}  // namespace bq_caller
