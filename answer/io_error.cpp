// The one table of I/O error texts, shared by every platform.
#include "answer/io_error.h"

namespace bq {

// EInOutError's constructor takes its message from here; the code comes by value, so the
// exception's ErrorCode keeps the kErrno bit that the default case strips.
std::string IoErrorText(int code) {
  switch (code) {
    case io_code::kFileNotFound:
      return "File not found";
    case io_code::kPathNotFound:
      return "Path not found";
    case io_code::kTooManyOpenFiles:
      return "Too many open files";
    case io_code::kAccessDenied:
      return "File access denied";
    case io_code::kHandleDiskFull:
    case io_code::kDiskFull:
      return "Disk full";
    case io_code::kBusy:
      return "File busy";
    case io_code::kDeletePending:
      return "File in use";
    default:
      // Without the marker bit an errno reads as its own number: kErrno | 28 gives "I/O error 28",
      // not 536870940.
      if (code & io_code::kErrno) code &= ~io_code::kErrno;
      return "I/O error " + std::to_string(code);
  }
}

}  // namespace bq
