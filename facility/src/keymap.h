// Physical keys as PC set-1 scan codes, whatever the keyboard layout.
#pragma once

#include <SDL_scancode.h>

namespace facility::detail {

// The set-1 code (1..127) of a physical key; 0 where the key has none.
// Extended keys share the code of their plain twin (right Ctrl is 29), and
// the keypad digits 8, 4, 6 and 2 give the arrows' codes.
int pcScanCode(SDL_Scancode key);

}  // namespace facility::detail
