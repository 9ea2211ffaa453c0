// Controls of the in-memory backend, for tests and replay programs only.
// Pages live in memory, keys are held and released by the caller, and the
// clock is virtual: it starts at 0.0 and only sleepMs advances it.
#pragma once

#include <cstdint>

namespace facility::memory {

// Closes any screen, releases every key, forgets a pending press, sets the
// clock back to 0.0, turns skipDrawing off and lets openScreen succeed again.
void reset();

// Holds or releases a key by scan code; a release-to-held change counts as
// a press for sleepMs(-1). Codes outside 0..127 are ignored. Here
// sleepMs(-1) never waits: with a press pending it consumes it, and with
// none there is nothing that could press a key, so it returns as well.
// Only sleepMs with a positive count moves the clock.
void setKey(int scanCode, bool held);
void releaseKeys();
// Sets the virtual clock, for a player that goes back to a state it kept.
void setClock(double seconds);

int pageCount();
// The pixels of page `page`, row by row; nullptr without such a page.
const std::uint32_t* pagePixels(int page);
int workPage();
int visiblePage();

}  // namespace facility::memory
