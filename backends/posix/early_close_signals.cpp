// The close signals held back before any library's initialiser runs: an entry
// in the executable's .preinit_array, which the loader calls once it has
// mapped and bound the libraries and before their initialisers (FLTK's, the
// C++ runtime's, and the program's own constructors, whatever their
// priority: those of the executable come last). What remains unguarded is
// the loader's own work from the exec to here. An object library, linked into
// the executable itself (a shared library's preinit entry is never called,
// and an archive member nothing refers to would be left out).
#include "backends/posix/close_signals.h"

namespace {

void HoldBeforeAnyInitialiser(int, char**, char**) { bq::posix::HoldCloseSignals(); }

}  // namespace

[[gnu::section(".preinit_array"), gnu::used]] void (*const bq_hold_close_signals)(
    int, char**, char**) = HoldBeforeAnyInitialiser;
