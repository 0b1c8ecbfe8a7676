// The X fixture's shared pieces: the connection, the report lines, the
// clock, the reads of other windows' properties, a window made active, and
// each mode (one a file: the caller, the other clients, the start race).
#pragma once
#include <X11/Xlib.h>

#include <string>

namespace bq_x_fixture {

// x_fixture.cpp: opened before any mode runs.
extern Display* dpy;

// x_fixture_util.cpp
void Say(const std::string& line);
[[noreturn]] void Die(const std::string& why);
double Now();
void Sleep(double s);
Window Root();
Atom AtomOf(const char* name);
// Item `index` of a 32-bit property of `w`, or -1 when it is not there.
long Cardinal(Window w, const char* prop, Atom type, int index = 0);
// The active window under a manager, else the one with the input focus.
bool IsActive(Window w);

struct Rect {
  int x, y, w, h;
};

Rect OuterRect(Window w);
Rect ParseGeometry(const char* s);
// Maps a window where asked and waits until it is the active one.
Window MakeActiveWindow(const Rect& g, const char* title);

// x_fixture_caller.cpp
int Caller(int argc, char** argv);

// x_fixture_clients.cpp
int PlainWindow(int argc, char** argv);
int Clipboard(int argc, char** argv);
int WmReady();
int Careless(int argc, char** argv);

// x_fixture_owners.cpp
int OddOwner(int argc, char** argv);
int MuteInputMethod(int argc, char** argv);

// x_fixture_race.cpp
int Race(int argc, char** argv);
int SignalAfterExec(int argc, char** argv);

}  // namespace bq_x_fixture
