// The answer is written to a temporary file beside the result path and moved
// over it only once it is complete on disk, so a failed write (disk full, an
// I/O error) never leaves a half answer for the caller to read.
#include "answer/answer_file.h"

#include "answer/io_error.h"

namespace bq {

std::string_view TrimAnswer(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void WriteAnswerFile(FileOps& files, const std::string& path, std::string_view answer) {
  // An old answer goes first, even when this write then fails: the caller must
  // never take an earlier run's answer for this one's.
  files.Remove(path);

  std::string temp_path;
  std::unique_ptr<WritableFile> file;
  if (int err = files.CreateTempBeside(path, &temp_path, &file)) throw EInOutError(err);

  auto fail = [&](int err) {
    file.reset();  // abandon it before removing it (Windows will not delete an open file)
    files.Remove(temp_path);
    throw EInOutError(err);
  };
  const std::string_view trimmed = TrimAnswer(answer);
  if (int err = file->Write(trimmed.data(), trimmed.size())) fail(err);
  if (int err = file->Write("\r\n", 2)) fail(err);
  if (int err = file->Flush()) fail(err);
  if (int err = file->Close()) fail(err);
  file.reset();
  if (int err = files.Replace(temp_path, path)) {
    files.Remove(temp_path);
    throw EInOutError(err);
  }
}

}  // namespace bq
