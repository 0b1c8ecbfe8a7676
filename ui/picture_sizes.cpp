// Which of a picture's sizes a screen's density gets: the same rule for both
// programs, so that a 150 % screen shows the 1.5x glyphs on each.
#include <cstdlib>

#include "ui/pictures.h"

namespace bq::ui {

const Picture& NearestSize(PictureSizes pictures, int designed, int ppi) {
  static const Picture kNone;
  const Picture* best = nullptr;
  // Compared at 96 times the width: |width * 96 - designed * ppi|, exactly.
  long long best_miss = 0;
  for (int i = 0; i < pictures.count; ++i) {
    const Picture& p = pictures.sizes[i];
    const long long miss =
        std::llabs(static_cast<long long>(p.width) * 96 - static_cast<long long>(designed) * ppi);
    if (!best || miss < best_miss || (miss == best_miss && p.width < best->width)) {
      best = &p;
      best_miss = miss;
    }
  }
  return best ? *best : kNone;
}

}  // namespace bq::ui
