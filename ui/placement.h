// Where the challenge window goes on the desktop's monitors: beside the
// caller, moved only as far as it takes for none of it to be cut off, and in
// the middle of a work area when there is no caller to go beside.
#pragma once
#include <optional>
#include <vector>

#include "forms/types.h"

namespace bq::ui {

// The monitor a caller at `caller` is on: the one that shows most of it,
// else (none, or no caller) the primary one, else the first. Null only for
// an empty list.
const TMonitor* CallerMonitor(const std::vector<TMonitor>& monitors,
                              const std::optional<TRect>& caller);

// `window` where it is, when every part of it is on some monitor's work
// area (across two monitors too); otherwise moved by the least distance that puts it whole inside
// the work area of the monitor that shows most of it (of the caller's monitor when none shows any).
// Along a side where it is larger than that work area, its left or top edge goes on the work
// area's, so that the header and the field's start show. The size never changes.
TRect FitOnScreen(const TRect& window, const std::vector<TMonitor>& monitors,
                  const std::optional<TRect>& caller);

// A window of `width` x `height` in the middle of `area`.
TRect CentredIn(const TRect& area, int width, int height);

}  // namespace bq::ui
