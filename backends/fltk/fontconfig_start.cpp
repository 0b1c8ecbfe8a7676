// The system's own configuration is loaded, as on any first use (FcInit):
// the user's settings and aliases still choose every face. Two threads must
// never load it at once (each would parse it all, and one copy is thrown
// away), so every use waits for the thread first.
#include "backends/fltk/fontconfig_start.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

namespace bq::fltk {

namespace {

// Joined at the latest when the program ends, so that a start-up that never
// draws (no display, a close before the first paint) leaves no thread behind.
struct SetupThread {
  bool started = false;
  std::thread thread;
  ~SetupThread() {
    if (thread.joinable()) thread.join();
  }
};
SetupThread g_setup;

}  // namespace

void StartFontconfig() {
  if (g_setup.started) return;
  g_setup.started = true;
  try {
    g_setup.thread = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to be had: the first use loads it, as it always could.
  }
}

void AwaitFontconfig() {
  if (g_setup.thread.joinable()) g_setup.thread.join();
}

}  // namespace bq::fltk
