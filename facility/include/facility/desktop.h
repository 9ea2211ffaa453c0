// The desktop display, for a binary whose own backend is the in-memory one
// (keys held by a script, a virtual clock): the player of recorded sessions
// shows the game in a window of the desktop, exactly as the programs do,
// while the session's keys and the virtual clock drive the game, and reads
// its own controls from the desktop's keyboard. Link facility_sdl_display.
//
// The programs link facility_sdl, where facility.h's keyDown, clockSeconds
// and sleepMs are the ones below.
#pragma once

#include <string_view>

namespace facility::desktop {

// The following openScreen calls show the screen on the desktop (full
// screen with flags 1, Alt+Enter switching, the window's close button and
// Ctrl+C ending the program with status 0, or setQuitStatus's), instead of
// the binary's own display. The keys and the clock of facility.h stay the
// binary's own.
void useDesktopDisplay();

// The desktop's keyboard: the same as a program's keyDown, sampled with
// each refresh of the screen, by scan code.
int keyDown(int scanCode);
// The next key press in the window since the last call, as a PC scan code
// (the keyboard's repeats of a held key included); -1 when none is waiting.
// Presses are kept until read, so a short tap between two refreshes counts.
int nextKeyPress();
// The machine's monotonic clock in seconds, and sleeping on it; as in
// facility.h.
double clockSeconds();
void sleepMs(int ms);

// While held, the window keeps showing the picture it shows, whatever the
// program draws and whichever page it makes visible; let go, it shows the
// visible page at its next refresh, and holding it again first waits for
// that refresh. For a program that runs frames it does not mean to show
// (the player, as it seeks).
void holdPicture(bool hold);

// The window's title from now on.
void setTitle(std::string_view title);

// From now on the window's close button, Ctrl+C and the quit signals end the
// program with `status` instead of 0, after `message` (when not empty) on
// standard error as "<program>: <message>": for a program that knows how it
// will end before it is ended, as the player of a session that left its
// recording does.
void setQuitStatus(int status, std::string_view message = {});

// Shows `text` (lines parted by '\n') over the desktop display's picture,
// in the black bars around it where they have room for it, until the next
// call; an empty text shows nothing. Only the window shows it: the pages,
// and so F12's pictures, never hold it.
void showStatus(std::string_view text);

}  // namespace facility::desktop
