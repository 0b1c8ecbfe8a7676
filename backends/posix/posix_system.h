// The POSIX process services the Linux program needs: where its own
// executable lies, the reseed clock, and UTF-8 that a widget can always show.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "backends/posix/unique_fd.h"

namespace bq::posix {

// What every start does first, before anything opens a file: any of the
// standard descriptors 0 to 2 that is closed (a launcher may start a program
// with them closed) is opened on /dev/null, or the next file opened would
// take its number, and a line for stderr would land in it (or a pipe's end
// there be read as something else). SIGPIPE is ignored: a reader of stdout
// or stderr that has gone ends a write with an error, not the program.
void PrepareStandardStreams();

// The running program's file and its folder, opened once at start-up.
struct ProgramLocation {
  std::string path;  // the file; relative to the start-up directory only when that has no name
  UniqueFd folder;   // the folder that holds it; -1 when it could not be found
  bool Found() const { return folder.Get() >= 0; }
};

// `folder` (a path up to its last '/', or empty for the current one) opened
// for the *at calls and for fsync; -1 when it cannot be opened. A folder we
// may only search (mode 0311) still serves the *at calls.
UniqueFd OpenFolder(std::string_view folder);

// From /proc/self/exe; not found when /proc is missing or the path is too
// long for it. A " (deleted)" mark (the file was replaced while running) is dropped.
ProgramLocation ProgramFromProcExe();
// From the file name the program was started by (the auxiliary vector's
// AT_EXECFN), resolved at start-up while the current directory is still the
// one it is relative to, symbolic links followed. A /dev/fd or /proc name
// (an exec of a descriptor) names no folder.
ProgramLocation ProgramFromExecName(const char* exec_name);
// The first of the two that finds the program; not found when neither does.
ProgramLocation FindProgram();

// Low 32 bits of the monotonic clock in nanoseconds: it moves between two
// characters of one drawing, so neighbouring cells get different draws.
std::uint32_t MonotonicClock();
// The monotonic clock in milliseconds, for deadlines.
long MonotonicMs();

// The user's cache folder: $XDG_CACHE_HOME when it is a full path, else
// ~/.cache; made (private) when it is missing. Empty with no full path for
// either, or when it is not this user's (nor to be made in a folder of theirs).
std::string UserCacheFolder();

// `bytes` as valid UTF-8: well-formed sequences stay, any other byte is taken
// as the Latin-1 character of that value.
std::string Utf8ForDisplay(std::string_view bytes);

}  // namespace bq::posix
