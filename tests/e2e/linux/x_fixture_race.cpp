// The X fixture's start races: N copies of a program released together from
// one pipe, each one's end reported with its time from the release; and a
// program signalled a set number of microseconds after its exec.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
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

namespace {

// The process's memory map, or "" when it cannot be read.
std::string Maps(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/maps";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string maps;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) maps.append(buf, static_cast<size_t>(n));
  close(fd);
  return maps;
}

}  // namespace

int SignalAfterExec(int argc, char** argv) {
  const char* usage = "signal-after [--after-loader] US -- PROGRAM [ARG ...]";
  const bool after_loader = argc > 0 && std::strcmp(argv[0], "--after-loader") == 0;
  if (after_loader) {
    --argc;
    ++argv;
  }
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) Die(usage);
  const double delay = std::atof(argv[0]) / 1e6;
  char** program = argv + 2;
  // The child notes the moment it calls exec; the parent spins on that note
  // and then on the clock instead of waiting to be woken, since a parent
  // woken on the child's CPU can run only after the child has run for
  // milliseconds, far past the moment asked for.
  auto* exec_at = static_cast<std::atomic<double>*>(
      mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (exec_at == MAP_FAILED) Die("no shared page");
  new (exec_at) std::atomic<double>(0);
  // Spinning on a CPU of its own at a real-time priority where it may (as
  // root), the parent is not put off by the machine's other work, and the
  // child, on the other CPUs, is not put off by the parent's spin.
  cpu_set_t all, mine, others;
  CPU_ZERO(&mine);
  const bool split = sched_getaffinity(0, sizeof all, &all) == 0 && CPU_COUNT(&all) > 1;
  if (split) {
    others = all;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &mine);
        CPU_CLR(cpu, &others);
        break;
      }
    }
  }
  const pid_t pid = fork();
  if (pid < 0) Die("cannot fork");
  if (pid == 0) {
    if (split) sched_setaffinity(0, sizeof others, &others);
    exec_at->store(Now());
    execvp(program[0], program);
    _exit(127);
  }
  sched_param fifo{};
  fifo.sched_priority = 1;
  const bool pinned = split && sched_setaffinity(0, sizeof mine, &mine) == 0 &&
                      sched_setscheduler(0, SCHED_FIFO, &fifo) == 0;
  double exec = 0;
  while ((exec = exec_at->load()) == 0) {
  }
  double from = exec;
  if (after_loader) {
    // The loader maps its cache of library paths as it starts looking for
    // libraries and unmaps it once they are all mapped and bound, just
    // before the first initialiser. Until the cache is seen mapped (before
    // that, the maps may still be the fork's), then until it is gone. A
    // loader that never maps it is not one this mode can time.
    bool seen = false;
    while (Now() - exec < 1) {
      const bool mapped = Maps(pid).find("/etc/ld.so.cache") != std::string::npos;
      if (seen && !mapped) break;
      seen = seen || mapped;
    }
    from = Now();
    if (!seen || from - exec >= 1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      Die("never saw the loader's cache come and go");
    }
  }
  while (Now() - from < delay) {
  }
  // The loader never grows the heap (it maps what it needs); its first
  // growth comes with the first initialiser's or main's allocations, after
  // the preinit entries: so a heap says the program's own start has begun.
  const bool started = Maps(pid).find("[heap]") != std::string::npos;
  kill(pid, SIGTERM);
  const double sent = Now();
  if (pinned) {
    sched_param other{};
    sched_setscheduler(0, SCHED_OTHER, &other);
    sched_setaffinity(0, sizeof all, &all);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("lost the child");
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) Die(std::string("cannot exec ") + program[0]);
  if (after_loader) Say("loader-us " + std::to_string(static_cast<long>((from - exec) * 1e6)));
  Say(std::string("started ") + (started ? "yes" : "no"));
  Say("sent-us " + std::to_string(static_cast<long>((sent - exec) * 1e6)));
  Say(WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                        : "signal " + std::to_string(WTERMSIG(status)));
  return 0;
}

}  // namespace bq_x_fixture
