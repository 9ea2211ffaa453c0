// F9 on the desktop (session_key.cpp).
#pragma once

#include <SDL.h>

namespace facility::sdl {

// For each key event of the window: counts a press of F9.
void noteSessionKey(const SDL_KeyboardEvent& key);

}  // namespace facility::sdl
