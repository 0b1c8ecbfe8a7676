/* A caller of Brimquell.exe in C on Windows, as the README's callers' guide
   tells it: a private folder of the caller's own for the answer, named to
   the program by BRIMQUELL_RESULT, CreateProcess with a command line quoted
   by the program's own rule, WaitForSingleObject, then the file's presence
   is the answer.
     i686-w64-mingw32-gcc -o caller.exe caller.c     (or: cl caller.c)
     caller.exe CHALLENGE [CAPTION]
   BRIMQUELL names the program (default: Brimquell.exe, searched like a
   command). Exit code: 0 and "answer: ..." printed for an answer, 1
   and "no answer" for none, 2 with a message on stderr when the hand-off
   could not be done. Texts are in the system's ANSI code page. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Appends " \"text\"" to `line`. Brimquell splits its command line by its own
   rule, not the C runtime's: a stretch between double quotes is taken as it
   stands, backslashes, blanks, tabs and control bytes included, and the
   quotes are dropped. So one pair of quotes around the whole text passes any
   text, except a double quote (there is no escape for one) and the empty
   text (an empty pair is skipped): those are refused here. */
static int append_argument(char *line, size_t size, const char *text) {
  if (!text[0] || strchr(text, '"')) return 0;
  size_t used = strlen(line), need = strlen(text) + 3;
  if (used + need >= size) return 0;
  snprintf(line + used, size - used, " \"%s\"", text);
  return 1;
}

/* The rest of `f` in a buffer of its own; NULL when memory runs out. */
static char *read_all(FILE *f, size_t *size) {
  size_t cap = 256, len = 0, n;
  char *data = malloc(cap);
  while (data && (n = fread(data + len, 1, cap - len, f)) > 0) {
    len += n;
    if (len == cap) {
      char *grown = realloc(data, cap *= 2);
      if (!grown) free(data);
      data = grown;
    }
  }
  *size = len;
  return data;
}

/* Starts the program with `line`, waits for it, and prints what it left in
   `answer_file`; the caller's exit code. */
static int run_and_read(const char *program, char *line, const wchar_t *answer_file) {
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "caller: cannot start %s (error %lu)\n", program, GetLastError());
    return 2;
  }
  /* A GUI program is not waited for by anything else. */
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  /* The exit code is always 0: nothing to learn from it. */

  FILE *f = _wfopen(answer_file, L"rb");
  if (!f && GetFileAttributesW(answer_file) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    puts("no answer"); /* closed, or another copy running */
    return 1;
  }
  size_t size = 0;
  char *answer = f ? read_all(f, &size) : NULL;
  if (!answer || ferror(f)) {
    fprintf(stderr, "caller: cannot read the answer file\n");
    if (f) fclose(f);
    free(answer);
    return 2;
  }
  fclose(f);
  if (size >= 2 && answer[size - 2] == '\r' && answer[size - 1] == '\n') size -= 2;
  fputs("answer: ", stdout);
  fwrite(answer, 1, size, stdout);
  putchar('\n');
  free(answer);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: caller CHALLENGE [CAPTION]\n");
    return 2;
  }
  const char *name = getenv("BRIMQUELL") ? getenv("BRIMQUELL") : "Brimquell.exe";
  char program[MAX_PATH], *file_part;
  DWORD n = strpbrk(name, "\\/:") ? GetFullPathNameA(name, MAX_PATH, program, &file_part)
                                  : SearchPathA(NULL, name, NULL, MAX_PATH, program, &file_part);
  if (n == 0 || n >= MAX_PATH || GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) {
    fprintf(stderr, "caller: %s not found\n", name);
    return 2;
  }

  /* The program's own path goes first, quoted like the rest. */
  char line[32768] = "";
  if (!append_argument(line, sizeof line, program) ||
      !append_argument(line, sizeof line, argv[1]) ||
      (argc > 2 && argv[2][0] && !append_argument(line, sizeof line, argv[2]))) {
    fprintf(stderr, "caller: a text is empty, too long or holds a double quote\n");
    return 2;
  }

  /* A new folder in this user's temporary folder for the answer: no earlier
     answer can be in it, and no other caller's; the program's own folder may
     be one we cannot write (Program Files). Wide names: the temporary
     folder's may hold letters the code page lacks. */
  wchar_t folder[MAX_PATH + 64], answer_file[MAX_PATH + 80];
  DWORD len = GetTempPathW(MAX_PATH + 1, folder);
  BOOL made = FALSE;
  for (unsigned i = 0; len > 0 && len <= MAX_PATH && i < 100 && !made; ++i) {
    _snwprintf(folder + len, 63, L"caller-%lu-%u", GetCurrentProcessId(), GetTickCount() + i);
    made = CreateDirectoryW(folder, NULL);
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (!made) {
    fprintf(stderr, "caller: cannot make a temporary folder (error %lu)\n", GetLastError());
    return 2;
  }
  _snwprintf(answer_file, MAX_PATH + 80, L"%ls\\RESULT.txt", folder);
  SetEnvironmentVariableW(L"BRIMQUELL_RESULT", answer_file);
  int code = run_and_read(program, line + 1, answer_file);
  DeleteFileW(answer_file);
  RemoveDirectoryW(folder);
  return code;
}
