// SIGTERM, SIGINT and SIGHUP as a request to close the window, not a kill:
// once the loop runs, the handler only writes a byte to a pipe it watches, so
// the close runs there like any other, and a signal that comes while the
// answer is being written waits until the file is in place.
#pragma once

namespace bq::posix {

// Holds the close signals back until InstallCloseSignals, so that one sent in
// the program's first moments waits for the handlers instead of ending the
// program. Threads started meanwhile keep them held for good: only the thread
// that installs the handlers (the main one, whose loop watches the pipe)
// takes them. Runs before
// anything else of the program's: the executable's own preinit entry
// (early_close_signals.cpp, the bq_posix_early object library) calls it.
void HoldCloseSignals();
// Installs the handlers (once), then lets the signals that HoldCloseSignals
// held back through in the calling thread: one that came meanwhile is taken
// then, as a close request in the pipe. Returns the descriptor to watch for
// reading, or -1 when the pipe could not be made (the signals then keep their
// default).
int InstallCloseSignals();
// Until this is called a close signal ends the process at once, exit code 0:
// before the loop can take requests there is no window, and nothing to lose,
// while the start may wait without a deadline (a display that takes the
// connection and never answers holds XOpenDisplay for good). Called once the
// loop watches the pipe; from then on a signal is a request in it.
void TakeCloseSignalsAsRequests();
// Empties the pipe; true when a close was asked for since the last call.
bool TakeCloseRequest();

}  // namespace bq::posix
