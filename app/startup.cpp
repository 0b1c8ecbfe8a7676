// The order matters: where the answer goes is settled first (a place that
// cannot be used ends the program before anything else happens), a second
// copy must end before it touches the display or writes anything, and
// nothing may draw before the platform is connected. Every "nothing can be
// shown" ending is decided here, from what the backend reports or the
// answer's place refused: one line on stderr, exit code 0.
#include "app/startup.h"

#include <cstdio>
#include <string>

#include "answer/file_ops.h"
#include "challenge/random.h"
#include "forms/forms.h"
#include "ui/launch_settings.h"
#include "ui/UBrimquell.h"

namespace bq {

namespace {

// While it lives, the drawing reseeds from the platform's counter; afterwards
// from the default clock again, since the platform may then be gone.
class PlatformClock {
 public:
  explicit PlatformClock(Platform& platform) {
    rng::SetClock([&platform] { return platform.ReadClock(); });
  }
  ~PlatformClock() { rng::SetClock(nullptr); }
  PlatformClock(const PlatformClock&) = delete;
  PlatformClock& operator=(const PlatformClock&) = delete;
};

// What stopped the window, in a few words for whoever started us; nothing
// for a close, which is an ending someone asked for.
std::string WordsFor(const CannotShow& why) {
  switch (why.reason) {
    case CannotShow::kNone:
    case CannotShow::kClosed:
      return {};
    case CannotShow::kNoDisplay:
      // The backend's detail names the display it could not open.
      return why.detail.empty() ? "no display" : why.detail;
    case CannotShow::kNoFont:
      return why.detail.empty() ? "no usable font" : "no usable font: " + why.detail;
  }
  return {};
}

// Every ending with nothing shown goes through here: at most one line on
// stderr, and the exit code of every other path. The words are kept, on one
// line whatever they hold (a display name or a path may hold a newline).
int EndWithNothingShown(std::string words) {
  if (!words.empty()) {
    for (char& c : words) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const std::string line = "Brimquell: " + words + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return 0;
}

// Where the answer goes, decided once, before the instance guard: a value of
// BRIMQUELL_RESULT that cannot be used ends this copy as "no display" does,
// before it touches the display or any file. The refusal's words, or empty.
std::string ChooseResultPath(Platform& platform) {
  ResultPlace place = ResultPlaceFor(platform.ModuleFileName(), platform.PathSeparators(),
                                     platform.ResultVariable());
  if (!place.refusal.empty()) return place.refusal;
  platform.ResultPathChosen(place.path);
  // An existing folder cannot be replaced by a file: every confirm would fail.
  if (place.from_variable && platform.Files().Inspect(place.path).directory) {
    return std::string(kResultVariable) + " names a folder: " + place.path;
  }
  LaunchSettings.ResultPath = std::move(place.path);
  return {};
}

// Runs the form to its end; what stopped it from being shown, if anything did.
CannotShow RunForm(Platform& platform, std::vector<std::string> args) {
  const PlatformClock clock(platform);
  // Declared before the application so that it is cleared after the forms are gone.
  struct ClearOnExit {
    ~ClearOnExit() { Application = nullptr; }
  } clear_on_exit;
  TApplication app(platform);
  Application = &app;
  app.Title = ApplicationTitleFor(platform.ModuleFileName(), platform.PathSeparators());
  app.Params = std::move(args);
  TForm* form = app.CreateForm<TNolt>();
  // The window is made and mapped while the backend gets ready (the Linux
  // program's fonts load meanwhile); what it then finds missing takes the
  // window off again before anything is drawn in it.
  form->Show();
  if (CannotShow why = platform.ReadyToShow()) {
    form->Hide();
    return why;
  }
  app.Run();
  return {};
}

}  // namespace

int RunBrimquell(Platform& platform, std::vector<std::string> args) {
  try {
    std::string refused = ChooseResultPath(platform);
    if (!refused.empty()) return EndWithNothingShown(std::move(refused));
    // Anything but "another copy runs" lets start-up go on, a failed guard included.
    if (platform.AcquireSingleInstance(kInstanceGuardName) == InstanceGuard::AlreadyRunning) {
      return 0;
    }
    if (CannotShow why = platform.Connect()) return EndWithNothingShown(WordsFor(why));
    if (CannotShow why = RunForm(platform, std::move(args))) {
      return EndWithNothingShown(WordsFor(why));
    }
  } catch (...) {
    // Nothing is left to report to: the exit code stays 0 like every other path.
  }
  return 0;
}

}  // namespace bq
