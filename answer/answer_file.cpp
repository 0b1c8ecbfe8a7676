// The one write policy of both programs. The answer is written to a
// temporary file beside the result path and moved over it only once it is
// complete on disk, so a failed write (disk full, an I/O error) never leaves a
// half answer for the caller to read. The backends only carry out the
// primitives (file_ops.h); every decision is here: the names and their
// retries, the read-only rule, when the answer is written in place instead,
// and what counts as success.
#include "answer/answer_file.h"

#include "answer/io_error.h"
#include "answer/temp_name.h"
#include "text/paths.h"

namespace bq {

namespace {

// Names taken by other files are skipped; a hundred taken in a row means
// something else is wrong (a folder full of them).
constexpr unsigned kTempAttempts = 100;

// A temporary file a killed write left: by its name ours, and still a plain
// file of our own with no other name, so removing it loses nobody anything.
void RemoveLeftTemporaries(FileOps& files, const std::string& folder,
                           std::string_view target_name) {
  for (const std::string& name : files.Names(folder)) {
    if (!IsOwnTempName(name, target_name)) continue;
    const FileFacts f = files.Inspect(folder + name);
    // One still being written (another session's copy at work) stays; Windows
    // would not remove it anyway while it is open.
    if (f.exists && !f.directory && !f.link && f.links == 1 && f.owned && !f.read_only &&
        !f.in_use) {
      files.Remove(folder + name);
    }
  }
}

// Whether the file at `path` may be written in place: the answer file itself,
// never a file elsewhere that a link leads to or that has other names, and
// never one that is going away.
int RewriteRefusal(const FileFacts& f) {
  if (f.delete_pending) return io_code::kDeletePending;
  if (f.link || f.links != 1 || f.directory) return io_code::kAccessDenied;
  return 0;
}

// Truncates the file at `path` and writes `bytes` into it, through to the disk.
// A failure part way leaves it empty rather than holding half an answer.
int RewriteInPlace(FileOps& files, const std::string& path, std::string_view trimmed,
                   int refused) {
  std::unique_ptr<WritableFile> file;
  // Not even writable in place: the move's own refusal says it best.
  if (files.OpenExisting(path, &file)) return refused;
  // Checked again on the open file itself: that is what gets written.
  if (int err = RewriteRefusal(file->Facts())) return err;
  auto fail = [&](int err) {
    file->Truncate();
    return err;
  };
  if (int err = file->Truncate()) return err;
  if (int err = file->Write(trimmed.data(), trimmed.size())) return fail(err);
  if (int err = file->Write("\r\n", 2)) return fail(err);
  if (int err = file->Flush()) return fail(err);
  return file->Close();
}

}  // namespace

std::string_view TrimAnswer(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void WriteAnswerFile(FileOps& files, const std::string& path, std::string_view answer,
                     std::string_view separators) {
  const std::string folder(FolderPart(path, separators));
  const std::string target_name(NamePart(path, separators));
  RemoveLeftTemporaries(files, folder, target_name);

  // A read-only answer file is neither deleted nor replaced (Windows refuses
  // both; Wine run by root and POSIX owners would not, so it is decided here).
  const FileFacts old = files.Inspect(path);
  if (old.exists && old.read_only && !old.directory) throw EInOutError(io_code::kAccessDenied);
  // An old answer goes first, even when this write then fails: the caller must
  // never take an earlier run's answer for this one's. A link is left for the
  // move to replace: deleting it must not reach the file it leads to, and
  // Wine's DeleteFileW deletes that file, not the link.
  const bool deleted = old.exists && !old.directory && !old.link && files.Remove(path) == 0;

  std::string temp_path;
  std::unique_ptr<WritableFile> file;
  int err = io_code::kFileExists;
  const std::uint32_t seed = files.NameSeed();
  for (unsigned attempt = 0; attempt < kTempAttempts && err == io_code::kFileExists; ++attempt) {
    temp_path = folder + TempNameFor(target_name, seed, attempt);
    err = files.CreateNew(temp_path, &file);
  }
  if (err) throw EInOutError(err);

  auto fail = [&](int error) {
    file.reset();  // abandon it before removing it (Windows will not delete an open file)
    files.Remove(temp_path);
    throw EInOutError(error);
  };
  const std::string_view trimmed = TrimAnswer(answer);
  if (int e = file->Write(trimmed.data(), trimmed.size())) fail(e);
  if (int e = file->Write("\r\n", 2)) fail(e);
  if (int e = file->Flush()) fail(e);
  if (int e = file->Close()) fail(e);
  const int moved = files.Rename(temp_path, path);
  if (moved == 0) return;

  const FileFacts now = files.Inspect(path);
  // Deleted, yet still there: another program holds it with delete sharing,
  // and the name goes with its last handle. Whatever went into it now would
  // vanish with it, so no answer is reported written.
  if (now.delete_pending || (deleted && now.exists)) fail(io_code::kDeletePending);
  // A reader that opened the old answer without delete sharing blocks the
  // move, but it lets the file be written: the answer then goes in place.
  const bool held = (moved == io_code::kSharingViolation || moved == io_code::kAccessDenied) &&
                    now.exists && !now.directory;
  if (!held) fail(moved);
  if (int refusal = RewriteRefusal(now)) fail(refusal);
  if (int e = RewriteInPlace(files, path, trimmed, moved)) fail(e);
  files.Remove(temp_path);
}

}  // namespace bq
