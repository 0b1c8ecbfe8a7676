// The faces fontconfig chose on an earlier start, kept in a file of the
// user's cache with everything the choice was made from (fontconfig's version,
// its configuration files, the font folders, the files chosen, the settings
// it reads from the environment), so that a start whose inputs are all as
// they were draws its text without loading fontconfig's configuration (every
// configuration file and font cache on the system: 5 to 10 ms, and most of
// the memory the program would hold). Any difference, a file that cannot be
// read or a kept face that no longer opens, and fontconfig is asked again.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _FcPattern FcPattern;

namespace bq::canvas {

class FaceAnswers {
 public:
  FaceAnswers() = default;
  ~FaceAnswers();
  FaceAnswers(const FaceAnswers&) = delete;
  FaceAnswers& operator=(const FaceAnswers&) = delete;

  // The one the program's faces are looked up in: unused (nothing found,
  // nothing kept) until Load is called on it.
  static FaceAnswers& Shared();

  // Takes the answers kept at `path` when everything they were chosen from
  // is as it was; false, with nothing taken, when the file is missing,
  // unreadable, not this program's, not the user's own (or writable by
  // others), or any input differs. Either way the answers found from now
  // on are kept, for Save.
  bool Load(const std::string& path);

  // A copy of the pattern kept for `request` (the caller owns it), or nullptr.
  FcPattern* Find(const std::string& request) const;
  bool Holds(const std::string& request) const { return answers_.count(request) != 0; }
  // A kept answer that did not serve (its face would not open): asked again.
  void Forget(const std::string& request);
  // fontconfig's answer `match` for `request`, kept without the elements no
  // drawing reads (the languages, the names in other languages); with
  // `only`, just those elements (the file is always kept).
  void Keep(const std::string& request, const FcPattern* match,
            std::initializer_list<const char*> only = {});

  // A face file fontconfig lists that was set aside as unreadable: stamped
  // with the answers, which were chosen without it, so that once it can be
  // read (its mode changed, not its folder) fontconfig is asked again.
  void StampSetAside(const std::string& file);
  // What fontconfig's configuration was loaded from, as it is now: called
  // as soon as it is set up. The answers are chosen from that configuration
  // however long the program runs; a change made meanwhile must not be taken
  // for what they were chosen from. Without it, Save stamps what it finds.
  void StampConfiguration();

  // Writes the answers to `path` (atomically, private to the user) when some
  // were found or forgotten since Load, stamped with fontconfig's
  // configuration as StampConfiguration found it (else as it is now: call
  // only once fontconfig is set up) and each face file as it was when kept.
  // False when nothing needed writing or it could not be written (a cache:
  // nothing is lost).
  bool Save(const std::string& path) const;

 private:
  struct Answer {
    std::string text;  // the pattern as fontconfig writes a name
    FcPattern* pattern = nullptr;
    std::string file;   // the face's file, part of the stamp
    std::string stamp;  // and what stat said of it as the answer was found
    bool loaded = false;  // taken from the store, not found by this start
  };
  void Clear();

  bool in_use_ = false;
  bool changed_ = false;
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::string> set_aside_;                   // file: its stamp
  std::vector<std::pair<std::string, std::string>> configuration_;  // place: its stamp
  std::map<std::string, std::string> loaded_stamp_;  // the store's, when Load took it
};

// What must be done before fontconfig is asked anything, when an answer is
// not kept (the X11 program sets fontconfig up on a thread of its own, with
// a time limit); false when fontconfig cannot be asked. Without a gate,
// nothing: fontconfig sets itself up on its first question.
void SetFontconfigGate(bool (*ready)());
bool FontconfigReady();

// The stamp's parts, for the store and its tests.
namespace face_answers {

// What fontconfig reads from the environment, as "NAME=value" or "NAME" when unset.
std::vector<std::string> EnvironmentLines();
// The files and folders the answers depend on, besides the faces' own files:
// fontconfig's configuration files and their folders, its font folders, and
// the places a user's configuration and fonts would be (present or not).
std::vector<std::string> ConfigurationPaths();

}  // namespace face_answers

}  // namespace bq::canvas
