/* A caller of Brimquell.exe in C on Windows, as the README's callers' guide
   tells it: delete the answer file beside the program, CreateProcess with a
   command line quoted by the program's own rule, WaitForSingleObject, then
   the file's presence is the answer.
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

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: caller CHALLENGE [CAPTION]\n");
    return 2;
  }
  const char *name = getenv("BRIMQUELL") ? getenv("BRIMQUELL") : "Brimquell.exe";
  /* The full path first: the answer lands in the program's own folder. */
  char program[MAX_PATH], *file_part;
  DWORD n = strpbrk(name, "\\/:") ? GetFullPathNameA(name, MAX_PATH, program, &file_part)
                                  : SearchPathA(NULL, name, NULL, MAX_PATH, program, &file_part);
  if (n == 0 || n >= MAX_PATH || GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) {
    fprintf(stderr, "caller: %s not found\n", name);
    return 2;
  }
  char answer_file[MAX_PATH + 16];
  snprintf(answer_file, sizeof answer_file, "%.*sRESULT.txt", (int)(file_part - program),
           program);

  /* The program's own path goes first, quoted like the rest. */
  char line[32768] = "";
  if (!append_argument(line, sizeof line, program) ||
      !append_argument(line, sizeof line, argv[1]) ||
      (argc > 2 && argv[2][0] && !append_argument(line, sizeof line, argv[2]))) {
    fprintf(stderr, "caller: a text is empty, too long or holds a double quote\n");
    return 2;
  }

  /* An earlier answer would pass for this one: it must go, or nothing can be
     told. */
  if (!DeleteFileA(answer_file) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    fprintf(stderr, "caller: cannot delete %s (error %lu)\n", answer_file, GetLastError());
    return 2;
  }

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(program, line + 1, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "caller: cannot start %s (error %lu)\n", program, GetLastError());
    return 2;
  }
  /* A GUI program is not waited for by anything else. */
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  /* The exit code is always 0: nothing to learn from it. */

  FILE *f = fopen(answer_file, "rb");
  if (!f && GetFileAttributesA(answer_file) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND) {
    puts("no answer"); /* closed, or another copy running */
    return 1;
  }
  size_t size = 0;
  char *answer = f ? read_all(f, &size) : NULL;
  if (!answer || ferror(f)) {
    fprintf(stderr, "caller: cannot read %s\n", answer_file);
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
