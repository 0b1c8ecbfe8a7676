/* A caller of Brimquell in C on Linux, as the README's callers' guide tells
   it: a private folder of the caller's own for the answer, named to the
   program by BRIMQUELL_RESULT, fork and exec the program, waitpid for it,
   then the file's presence is the answer.
     cc -o caller caller.c && ./caller CHALLENGE [CAPTION]
   BRIMQUELL names the program (default: on PATH). Exit code: 0 and
   "answer: ..." printed for an answer, 1 and "no answer" for none, 2 with a
   message on stderr when the hand-off could not be done. */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* The program's path: found on PATH as the shell would when the name has no
   slash. */
static int find_program(const char *name, char real[PATH_MAX]) {
  if (strchr(name, '/')) return realpath(name, real) != NULL;
  const char *path = getenv("PATH");
  if (!path) path = "/usr/bin:/bin";
  while (*path) {
    size_t len = strcspn(path, ":");
    char candidate[PATH_MAX];
    if (snprintf(candidate, sizeof candidate, "%.*s/%s", (int)len, len ? path : ".", name) <
            (int)sizeof candidate &&
        access(candidate, X_OK) == 0 && realpath(candidate, real)) {
      return 1;
    }
    path += len + (path[len] == ':');
  }
  return 0;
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

/* Runs the program with `args` and prints what it left in `answer_file`;
   the caller's exit code. */
static int run_and_read(char **args, const char *answer_file) {
  pid_t pid = fork();
  if (pid < 0) {
    perror("caller: fork");
    return 2;
  }
  if (pid == 0) {
    execv(args[0], args);
    perror("caller: execv");
    _exit(127);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  /* The program's exit code is always 0: nothing to learn from it, but 127
     is the child saying it could not start it. */
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return 2;

  FILE *f = fopen(answer_file, "rb");
  if (!f && errno == ENOENT) {
    puts("no answer"); /* closed, another copy running, or no display */
    return 1;
  }
  size_t size = 0;
  char *answer = f ? read_all(f, &size) : NULL;
  if (!answer || ferror(f)) {
    fprintf(stderr, "caller: cannot read %s\n", answer_file);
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
  if (argc < 2 || !argv[1][0]) {
    fprintf(stderr, "usage: caller CHALLENGE [CAPTION]\n");
    return 2;
  }
  const char *name = getenv("BRIMQUELL") ? getenv("BRIMQUELL") : "Brimquell";
  char program[PATH_MAX];
  if (!find_program(name, program)) {
    fprintf(stderr, "caller: %s not found\n", name);
    return 2;
  }
  /* A new folder only this user can enter: no earlier answer can be in it,
     and no other caller's; the program's own folder may be one we cannot
     write. */
  const char *tmp = getenv("TMPDIR") && getenv("TMPDIR")[0] ? getenv("TMPDIR") : "/tmp";
  char folder[PATH_MAX], answer_file[PATH_MAX + 16];
  if (snprintf(folder, sizeof folder, "%s/caller-XXXXXX", tmp) >= (int)sizeof folder ||
      !mkdtemp(folder)) {
    fprintf(stderr, "caller: cannot make a temporary folder in %s: %s\n", tmp, strerror(errno));
    return 2;
  }
  snprintf(answer_file, sizeof answer_file, "%s/RESULT.txt", folder);
  setenv("BRIMQUELL_RESULT", answer_file, 1);
  /* Empty arguments cannot be passed (the program drops them). */
  char *args[] = {program, argv[1], argc > 2 && argv[2][0] ? argv[2] : NULL, NULL};
  int code = run_and_read(args, answer_file);
  unlink(answer_file);
  rmdir(folder);
  return code;
}
