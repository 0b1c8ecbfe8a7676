// The form as assistive technology on Linux sees it: the core's tree
// (forms/accessible.h) served over AT-SPI on the desktop's accessibility bus,
// with the events a screen reader follows (the window activated, the focus
// moved, text typed, the keys). Nothing of it is loaded, and the bus is not
// touched, unless the desktop's accessibility is on.
#pragma once
// The widget layer first: X's macros (None, Bool) would spoil its names.
#include "forms/forms.h"

#include <memory>

#include "backends/x11/x11_state.h"

namespace bq::x11 {

class TopLevel;
class FieldWidget;

// The accessibility bus's address when the desktop has one running: the
// AT_SPI_BUS property that the bus launcher puts on the root window, or
// AT_SPI_BUS_ADDRESS in the environment. Empty when there is none.
std::string AccessibilityBusAddress(const State& state);

// Registers `form` (shown in `window`, its answer field read from `field`)
// on the bus at `address`, as the application's one window. Null when libdbus-1 cannot be loaded or the bus
// does not answer; the program then goes on as before. The result sees every
// event as a service of the state (the keys, to pass them to the screen
// reader) and must be dropped before the form.
std::unique_ptr<Service> StartAccessibility(State& state, const std::string& address, TForm& form,
                                            TopLevel& window, const FieldWidget* field);

}  // namespace bq::x11
