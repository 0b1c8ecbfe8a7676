// The file I/O error the answer write raises: a code and its text. Codes are
// the Windows system error codes on every platform (the POSIX file operations
// translate errno), so both programs word the same situation the same way.
#pragma once
#include <stdexcept>
#include <string>

namespace bq {

namespace io_code {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kSharingViolation = 32;
constexpr int kFileExists = 80;
constexpr int kHandleDiskFull = 39;
constexpr int kDiskFull = 112;
constexpr int kBusy = 170;  // ERROR_BUSY: the file is a mount point, or the system holds it
// ERROR_DELETE_PENDING: the old answer is deleted but another program still
// holds it, so its name stays taken until that program lets go.
constexpr int kDeletePending = 303;
// An errno with no Windows counterpart, carried as kErrno | errno (the
// application-defined bit of the Windows codes, so the two never collide).
constexpr int kErrno = 1 << 29;
}  // namespace io_code

// "File access denied", "Disk full", ...; "I/O error N" for a code with no text of its own.
std::string IoErrorText(int code);

class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code) : std::runtime_error(IoErrorText(code)), ErrorCode(code) {}
  const int ErrorCode;
};

}  // namespace bq
