// The X fixture's start race: N copies of a program released together from
// one pipe, each one's end reported with its time from the release.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "x_fixture.h"

namespace bq_x_fixture {

int Race(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) Die("race N -- PROGRAM [ARG ...]");
  const int n = std::atoi(argv[0]);
  if (n < 1) Die("race needs at least one launch");
  char** program = argv + 2;
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) Die("no pipe");
  // Children inherit the X connection; none of them touches it before exec.
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid < 0) Die("cannot fork");
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      execvp(program[0], program);
      _exit(127);
    }
  }
  close(gate[0]);
  const double start = Now();
  close(gate[1]);  // every child's read returns now
  Say("go");
  int code = 0;
  for (int left = n; left > 0; --left) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) Die("lost a child");
    const int ms = static_cast<int>((Now() - start) * 1000);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Say((WIFEXITED(status) ? "exit " : "signal ") + std::to_string(pid) + " " +
        std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) + " " +
        std::to_string(ms));
  }
  return code;
}

}  // namespace bq_x_fixture
