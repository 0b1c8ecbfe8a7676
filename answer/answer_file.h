// The answer file: the answer field's text, trimmed of bytes 0 to 32 at both
// ends, then CR LF, at the result path. The caller reads it once we have ended.
#pragma once
#include <string>
#include <string_view>

#include "answer/file_ops.h"

namespace bq {

// Strips every leading and trailing byte of code 0 to 32; inner ones stay.
std::string_view TrimAnswer(std::string_view text);

// Replaces the file at `path` with the trimmed answer and CR LF. Throws
// EInOutError on failure; then no partial answer is left at `path` and the
// temporary file is gone. `separators` end a folder in `path` (the
// platform's PathSeparators).
void WriteAnswerFile(FileOps& files, const std::string& path, std::string_view answer,
                     std::string_view separators = "/");

}  // namespace bq
