// The placement's arithmetic, apart from the form so that it reads as the
// rule and is tested as a table of desktops.
#include "ui/placement.h"

#include <algorithm>

namespace bq::ui {

namespace {

bool Inside(const TRect& r, const TRect& area) {
  return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right &&
         r.Bottom <= area.Bottom;
}

// Whether every pixel of `r` is on some monitor's work area: across the
// seam of two monitors side by side it is not cut. The work areas' edges
// split `r` into cells, each wholly on a work area or wholly off all of them.
bool Covered(const TRect& r, const std::vector<TMonitor>& monitors) {
  std::vector<int> xs{r.Left, r.Right}, ys{r.Top, r.Bottom};
  for (const TMonitor& m : monitors) {
    for (int x : {m.WorkArea.Left, m.WorkArea.Right}) {
      if (x > r.Left && x < r.Right) xs.push_back(x);
    }
    for (int y : {m.WorkArea.Top, m.WorkArea.Bottom}) {
      if (y > r.Top && y < r.Bottom) ys.push_back(y);
    }
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      const TRect cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      if (cell.Width() <= 0 || cell.Height() <= 0) continue;
      if (std::none_of(monitors.begin(), monitors.end(),
                       [&](const TMonitor& m) { return Inside(cell, m.WorkArea); })) {
        return false;
      }
    }
  }
  return true;
}

// The least move of [start, start + size) into [low, high); the start edge on
// `low` when it cannot fit. In 64 bits: a work area may be as wide as the
// coordinate range.
int FitSpan(int start, int size, int low, int high) {
  const long long last = static_cast<long long>(high) - size;
  if (last < low) return low;
  return static_cast<int>(std::clamp<long long>(start, low, last));
}

const TMonitor* ShowingMost(const std::vector<TMonitor>& monitors, const TRect& r) {
  const TMonitor* best = nullptr;
  long long most = 0;
  for (const TMonitor& m : monitors) {
    const long long shown = OverlapArea(m.Bounds, r);
    if (shown > most) most = shown, best = &m;
  }
  return best;
}

}  // namespace

const TMonitor* CallerMonitor(const std::vector<TMonitor>& monitors,
                              const std::optional<TRect>& caller) {
  if (caller) {
    if (const TMonitor* m = ShowingMost(monitors, *caller)) return m;
  }
  for (const TMonitor& m : monitors) {
    if (m.Primary) return &m;
  }
  return monitors.empty() ? nullptr : &monitors.front();
}

TRect FitOnScreen(const TRect& window, const std::vector<TMonitor>& monitors,
                  const std::optional<TRect>& caller) {
  // Nothing cut off: the place stands, across two monitors too.
  if (Covered(window, monitors)) return window;
  const TMonitor* home = ShowingMost(monitors, window);
  if (!home) home = CallerMonitor(monitors, caller);
  if (!home) return window;  // nothing to fit to: the place stands
  const TRect& area = home->WorkArea;
  const int left = FitSpan(window.Left, window.Width(), area.Left, area.Right);
  const int top = FitSpan(window.Top, window.Height(), area.Top, area.Bottom);
  return TRect{left, top, left + window.Width(), top + window.Height()};
}

TRect CentredIn(const TRect& area, int width, int height) {
  const int left = area.Left + (area.Width() - width) / 2;
  const int top = area.Top + (area.Height() - height) / 2;
  return TRect{left, top, left + width, top + height};
}

}  // namespace bq::ui
