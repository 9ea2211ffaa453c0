// drawPixelsWhere has a version for each instruction set it can use; all plot
// the same pixels and mark the same tiles. The fastest this processor runs
// is chosen at the first call.
#pragma once

namespace facility::detail {

// Makes version `index` (0 is the fastest) the one drawPixelsWhere uses and
// returns its name, or returns null when there is no such version. For tests
// that run each in turn.
const char* usePixelRunVersion(int index);

}  // namespace facility::detail
