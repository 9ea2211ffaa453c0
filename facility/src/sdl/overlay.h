// The status over the desktop display (desktop::showStatus): a few lines of
// the facility's own 8 x 8 font, set by the program's thread and drawn by the
// presenters on the output alone, after the picture, so that nothing of it
// reaches a page. In the black bars around the picture where they have room
// for it, else over the picture's top-left corner on a black box.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "sdl/backend.h"

namespace facility::sdl {

// Lays `text` out on an output of the given size in pixels, the picture at
// `view` on it: in the bar left of the picture or the one above it, at the
// largest scale that fits (at most one to each 480 rows of the output, and
// long lines parted at blanks only when they fit no other way), else over
// the picture.
StatusLayout layOutStatus(std::string_view text, int outputWidth, int outputHeight,
                          const SDL_Rect& view);

// The GPU presenter's hooks: whether the status drawn differs from what its
// last present drew (the text, or the output's layout changed), then the
// status drawn over the rendered picture before it is presented.
bool gpuStatusChanged(GpuPresenter& g);
void drawGpuStatus(Display& d);

// The surface presenter's hooks: whether the status differs from the one
// on the surface; then, once the picture's parts are on the surface, the
// status erased where it was and drawn where it is, the parts of the window
// to update added to `updates` (room for maxChanges). Returns the new count.
bool surfaceStatusChanged(Display& d);
int drawSurfaceStatus(Display& d, Rect* updates, int count);

}  // namespace facility::sdl
