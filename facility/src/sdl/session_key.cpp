// F9: the program saves its session so far. Seen among the window's key
// events on the display thread, as F12 is, and counted for the program's
// thread to take at its next frame (facility::sessionKeyPresses); each
// press counts, the keyboard's repeats of a held key do not.
#include "sdl/session_key.h"

#include "platform.h"

namespace facility::sdl {

void noteSessionKey(const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode == SDL_SCANCODE_F9 && key.repeat == 0) detail::askForSession();
}

}  // namespace facility::sdl
