// What the files of the SDL2 backend share. One display thread owns SDL: it
// starts it, opens the window, handles its events, copies the changed parts
// of the visible page out under the screen lock, samples the keys, and
// presents after unlocking, so the program's thread never waits for the
// display and never calls SDL.
#pragma once

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "facility/facility.h"
#include "platform.h"
#include "rect_merge.h"
#include "sdl/scaling.h"

namespace facility::sdl {

using Clock = std::chrono::steady_clock;
using detail::Rect;

// The display thread refreshes when the page shown changed, when input or
// a window event came, and after this long without either: the longest it
// waits.
inline constexpr auto refreshPeriod = std::chrono::milliseconds(10);
// The output's refresh where SDL does not know it.
inline constexpr int assumedRefreshRate = 60;
// SDL holds a focus change on X back for 200 ms, in case it flickers, and
// gives it at a pump after that: pumps go on at refreshPeriod for this
// long after one came.
inline constexpr auto heldBackEvents = std::chrono::milliseconds(250);
// Opening waits for this many refreshes, or this long, before it puts the
// exit handler in place: the libraries under the first presents (llvmpipe's
// LLVM compiling its first shaders) register destructors of their own as
// they go, and ours must come after theirs to run before them. Not for
// ever: a display that does not answer holds the program back no longer.
inline constexpr int settledRefreshes = 5;
inline constexpr auto settleWait = std::chrono::seconds(1);
inline constexpr int keyCount = 128;

// The parts of the picture copied out at one refresh, in picture pixels:
// the stretches that differ from what the window showed, neighbours merged.
inline constexpr int maxChanges = 256;
// Differing stretches of a row fewer than this many pixels apart are taken
// as one, and so are stretches this near a rectangle of the row above.
inline constexpr int joinGap = 8;
// Unchanged pixels worth taking along to spare an update: each costs the
// X server a request and the scaling its set-up, about as much as this
// many pixels more.
inline constexpr long mergeSlack = 48;
// Fewer, larger uploads to a texture: each is a call into the driver.
inline constexpr int mostUploads = 8;
struct Changes {
    int count = 0;
    Rect rects[maxChanges];
};

// The player's status (desktop::showStatus) as laid out on an output: the
// lines of the facility's 8 x 8 font on a black box (overlay.cpp).
struct StatusLayout {
    bool shown = false;
    bool overPicture = false;  // no bar has room: on a box over the picture
    int scale = 1;             // output pixels to a font pixel
    SDL_Rect box{};            // the black box the lines are drawn on
    std::vector<std::string> lines;

    bool operator==(const StatusLayout& o) const {
        return shown == o.shown && overPicture == o.overPicture && scale == o.scale &&
               box.x == o.box.x && box.y == o.box.y && box.w == o.box.w && box.h == o.box.h &&
               lines == o.lines;
    }
};

// The status as the program last asked for it, laid out on one presenter's
// output: kept until the text or the output changes.
struct StatusWanted {
    unsigned version = ~0u;
    int width = -1;
    int height = -1;
    SDL_Rect view{};
    StatusLayout layout;
};

// What the window surface shows of the status, and the surface's layout it
// was drawn on: a surface laid out anew holds none of it.
struct SurfaceStatus {
    StatusWanted wanted;
    StatusLayout shown;
    const SDL_Surface* on = nullptr;
    int width = 0;
    int height = 0;
    SDL_Rect view{};
};

// The window surface, written by the CPU: straight into it when the picture
// fills it unscaled, else from a copy of the picture, scaled block by block.
// On Wayland SDL's window surface is sized in the compositor's units, not in
// pixels, so there the presenter keeps a surface of its own at the window's
// size in pixels and shows it through a texture of that size.
struct SurfacePresenter {
    SDL_Surface* surface = nullptr;  // the surface as last laid out
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    SDL_Rect view{};      // where the picture goes on the surface
    bool direct = false;  // the surface is the picture: copy straight into it
    bool native = false;  // 32-bit pixels as the page holds them
    Axis columns;         // how the picture's columns and rows land on the view
    Axis rows;
    SDL_Surface* pictureSurface = nullptr;  // over the picture copy, for odd formats
    SDL_Renderer* renderer = nullptr;       // on Wayland: what shows the own surface
    SDL_Texture* texture = nullptr;
    SDL_Surface* own = nullptr;
    SurfaceStatus status;
};

// An SDL renderer on a GPU: one streaming texture at the picture's size
// receives the changed parts and the GPU scales it onto the window.
struct GpuPresenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_Rect view{};
    StatusWanted statusWanted;
    StatusLayout statusDrawn;  // by the last present
};

enum class Render { surface, gpu };

inline constexpr int maxGamepads = 8;

// Everything below is touched by the display thread alone.
struct Display {
    SDL_Window* window = nullptr;
    int width = 0;  // the picture
    int height = 0;
    int windowScale = 1;          // the window's size over the picture's, when windowed
    bool fullScreen = false;      // the mode the window was last switched to
    bool wantFullScreen = false;  // the mode the latest Alt+Enter asked for
    Clock::time_point lastSwitch{};
    bool focused = false;
    bool wasDown[keyCount] = {};  // at the latest reading, for telling presses

    Render render = Render::surface;
    SurfacePresenter surface;
    GpuPresenter gpu;
    // The visible page as last copied out: what the window shows, and what
    // each presenter works from once the lock is given back.
    std::vector<std::uint32_t> picture;
    std::vector<SDL_Rect> statusGlyphs;  // scratch: the status's font pixels

    bool needWhole = true;     // copy the whole page at the next refresh
    bool needPresent = false;  // present everything (exposed, laid out anew)
    // The window was resized: SDL makes its surface anew, maybe at the same
    // address and size as the old one, with nothing of the picture in it.
    bool surfaceStale = false;
    bool textureLost = false;  // the renderer's device was reset
    // F12 went down: save the page shown at the next refresh.
    bool pictureAsked = false;
    void* wayland = nullptr;  // the Wayland connection, when SDL runs on one
    void* x = nullptr;        // the X connection, when SDL runs on X
    // An event came since the last refresh that the key table or the
    // window follows: a key, a gamepad, the focus, the window's own.
    bool inputSeen = false;
    // A changed page is presented once an output refresh at most: never
    // before nextPresent, one output period after the last such present.
    Clock::duration outputPeriod = std::chrono::nanoseconds(1'000'000'000 / assumedRefreshRate);
    Clock::time_point nextPresent{};
    // At the last refresh the program drew on the page shown: a change
    // that tells nobody until its unlockScreen, if it ever calls one.
    bool drawsOnShown = true;
    // Until then SDL may still give a focus change it was handed before.
    Clock::time_point heldBackUntil{};
    // Kept back for the way out when memory runs short (memory_room.cpp),
    // and whether the address space has a limit to run into.
    void* reserve = nullptr;
    bool spaceLimited = true;
    SDL_GameController* gamepads[maxGamepads] = {};

    // Inside a refresh, holding the screen lock: given back when the thread
    // stops for good in the middle of one.
    bool holdsScreen = false;
    // What copyChanges takes from the page and finds differing in it.
    detail::ChangedRegion region{};
    Rect found[4 * maxChanges];
    // Why SDL's video did not start, when it did not: SDL's error at the
    // failing try, or what is wrong with the user's own choice of driver.
    char noVideo[160] = "";
    // SDL's error where its Wayland driver was tried and failed.
    char noWayland[160] = "";
    // The line a lost connection is said with, made up without allocating.
    char lostLine[200] = "";
};

enum class Opening { pending, opened, failed };

// The SDL backend's state, all of it in this one record (F12's writer
// thread keeps its queue in picture_key.cpp). It is never destroyed: a
// display thread stuck in a stopped X server is left behind when the
// program ends, and may still wake while exit() runs the destructors.
//
// Lock order. The screen lock (detail::screenMutex) comes first. Each mutex
// of the record and picture_key.cpp's queue lock is a leaf: taken alone or
// under the screen lock, never two of them at once, and nobody takes the
// screen lock while holding one. The display thread takes the screen lock
// only by try_lock (lockScreenOrStop), so a program holding it for long
// blocks nothing but the copy.
struct Backend {
    Display display;
    std::thread thread;  // the display thread: started and ended on the program's thread

    // Read and written without a lock.
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> running{false};
    // The display thread stopped for good; lostMessage, written before it
    // is set, says why.
    std::atomic<bool> lost{false};
    char lostMessage[256] = "";
    // Refreshes done since the screen opened. Opening waits for a few
    // before it puts the exit handler in place (see openDisplay).
    std::atomic<int> refreshes{0};
    // What keyDown reads: written only while the display thread holds the
    // screen lock, so a program holding it sees the keys stand still.
    std::atomic<bool> keyHeld[keyCount] = {};
    // The page shown changed since the display thread last took it; the
    // program's thread wakes that thread (wakeFd) as this becomes true.
    std::atomic<bool> shownChanged{false};
    // An eventfd the display thread's wait listens to beside the window
    // system's connection: made on the program's thread before the first
    // display thread starts, and kept, since one may be left behind.
    int wakeFd = -1;

    // Between the program's thread and the display thread: `wake` tells of
    // a press, a quit, the outcome of opening, the request to stop and the
    // end of the display thread.
    struct Signals {
        std::mutex mutex;
        std::condition_variable wake;
        Opening opening = Opening::pending;
        bool pressPending = false;
        bool stopRequested = false;
        bool finished = false;
    } signals;

    // The window's title asked for, and the presses the player reads as
    // commands (facility/desktop.h); when the presses fill their room the
    // oldest are dropped.
    static constexpr std::size_t pressRoom = 64;
    struct Desk {
        std::mutex mutex;
        std::string pendingTitle;
        bool titleChanged = false;
        int presses[pressRoom] = {};
        std::size_t pressStart = 0;
        std::size_t pressCount = 0;
        // What a quit by the window or a signal ends with (setQuitStatus).
        int statusAtQuit = 0;
        std::string messageAtQuit;
    } desk;

    // The picture's hold, and whether the display has shown the page since
    // the hold was let go; `shown` tells of it.
    struct Hold {
        std::mutex mutex;
        std::condition_variable shown;
        bool held = false;
        bool showPending = false;
    } hold;

    // The status the player shows over the display, set on the program's
    // thread; each change counts up its version.
    struct Overlay {
        std::mutex mutex;
        std::string text;
        unsigned version = 0;
    } overlay;

    // The program's thread's alone: the quit signals' handlers before ours,
    // and the exit under way (exit() running its handlers) with its status.
    struct sigaction oldInterrupt {};
    struct sigaction oldTerminate {};
    bool signalsCaught = false;
    bool exiting = false;
    int exitStatus = 0;
};

Backend& backend();

// How the picture is scaled onto the output: FACILITY_SCALE=integer, the
// largest whole multiple that fits; fit (or unset, or anything else), as
// large as fits.
enum class ViewScaling { fit, integer };
ViewScaling viewScaling();

// Where the picture lands on an output of the given size (in pixels, the
// HiDPI scale included): scaled as viewScaling() says with its aspect kept,
// centred, black around.
SDL_Rect fitView(int outputWidth, int outputHeight, int width, int height);

// Merging the changes for the window's updates: the core's rule.
using detail::mergeRects;

// Copies rectangles of the page into a buffer of `pitch` bytes a row.
void copyRects(const std::uint32_t* page, int width, const Changes& changes, void* target,
               int pitch);

// Asks for the first rows of rectangle `r` of the page and of `copy`, for
// copyDifferences to find them in the cache.
void prefetchRect(const std::uint32_t* page, int width, const Rect& r, const std::uint32_t* copy);

// Compares rectangle `r` of the page with the same part of `copy` (both
// `width` pixels a row), row by row in groups of four pixels, and copies
// the stretches that differ. Adds rectangles holding every pixel copied to
// `out` (room for `room`, at least 2), merging when it fills; returns the
// new count.
int copyDifferences(const std::uint32_t* page, int width, const Rect& r, std::uint32_t* copy,
                    Rect* out, int count, int room);

// window.cpp
bool openWindow(Display& d, bool fullScreen, Uint32 extraFlags);
void closeWindow(Display& d);
void handleEvents(Display& d);
void switchModeIfAsked(Display& d);

// keys.cpp
bool readKeys(Display& d, bool (&down)[keyCount]);
void publishKeys(const bool (&down)[keyCount]);
void releaseAllKeys();

// gamepad.cpp: started and stopped with the window; each device event and
// each reading of the keys on the display thread.
void startGamepads();
void stopGamepads(Display& d);
void gamepadEvent(Display& d, const SDL_Event& event);
void readGamepads(const Display& d, bool (&down)[keyCount]);
bool gamepadsOpen(const Display& d);

// surface_presenter.cpp
Uint32 surfaceWindowFlags();  // what its window is opened with
bool surfaceStart(Display& d);
bool surfacePrepare(Display& d);
void surfacePresent(Display& d, const Changes& changes);
void surfaceStop(Display& d);

// gpu_presenter.cpp
bool gpuMayBeThere();
bool gpuStart(Display& d, bool anyRenderer);
bool gpuPrepare(Display& d);
void gpuPresent(Display& d, const Changes& changes);
void gpuStop(Display& d);

// shown_text.cpp
// Writes `text` into `out` (room bytes, always ended with a NUL) as a
// message may show it: every byte outside printable ASCII as \xNN, and a
// text longer than `most` bytes cut to its two ends around "...". No
// allocation: it also serves when memory ran out. Returns the length.
std::size_t showText(const char* text, std::size_t most, char* out, std::size_t room);
// How much of a display name or of the window system's reason a message
// shows.
inline constexpr std::size_t shownName = 40;
inline constexpr std::size_t shownReason = 100;

// picture_key.cpp: F12 saves the picture shown.
bool isPictureKey(const SDL_KeyboardEvent& key);
// Under the screen lock: copies the visible page for the writer thread.
void takePicture(Display& d);
// Writes the pictures still waiting and ends the writer thread.
void finishPictures();

// display_thread.cpp: the display as a backend of the screen
// (detail::DisplayBackend), and the display thread's life.
bool openDisplay(int width, int height, bool fullScreen);
void closeDisplay();
bool displayStarted();

// video_start.cpp: SDL's video and the window with its presenter.
// Tries the video drivers, the user's choice (SDL_VIDEODRIVER) alone if made.
bool startVideo(Display& d);
// Opens the window with the presenter FACILITY_RENDER asks for.
bool openWithPresenter(Display& d, bool fullScreen);
// Says why no screen opened (detail::setScreenFailure), never without a reason.
void explainFailure(Display& d, int width, int height, bool videoStarted);

// refresh.cpp: one refresh of the display thread: under the screen lock
// the changed parts of the visible page (when `takePage`) and the keys,
// and the present after the lock is given back. The window's events are
// handled before it. Returns whether a changed page was presented.
bool refresh(Display& d, bool takePage);

// wait.cpp: the display thread's wait between refreshes.
// Sleeps until the window system has events, the program's thread woke the
// display thread (wakeDisplay), or `until`. Returns whether the window
// system has something: events in hand, or the connection's own.
bool waitForWork(Display& d, Clock::time_point until);
// On the program's thread: ends the display thread's wait at once.
void wakeDisplay();
// The screen's shown listener (detail::setShownListener).
void onShownChanged();
// The output's refresh period as SDL knows it, else assumedRefreshRate's.
void readOutputPeriod(Display& d);

// memory_room.cpp: the libraries under the display (Xlib above all) abort
// or crash where an allocation fails, so the display thread makes sure of
// the room before it calls into them.
// Whether they have the room they need to start.
bool roomToStart();
// Sets aside the reserve for the way out.
void keepReserve(Display& d);
// Stops the display thread for good with "out of memory" (the reserve
// given back for the program's way out) unless the room for one more
// refresh is there.
void stopUnlessRoom(Display& d);
// Whether the gamepads may be opened; without the room the program goes
// on without them.
bool roomForGamepads(const Display& d);
// Whether a picture of `pageBytes` can be saved (F12), its writer thread
// started if `newThread`, and the refreshes after it still have their room.
bool roomForPicture(const Display& d, std::size_t pageBytes, bool newThread);
// Gives the reserve back.
void releaseReserve(Display& d);

// quit.cpp: quitting, the quit signals, and the display thread's end.
void requestQuit();
void quitIfAsked();
// On the display thread, when it cannot go on (the connection broke, memory
// ran out): records `why` for the program's thread to say before it ends
// with status 1, gives back the screen lock, and never returns.
[[noreturn]] void stopForGood(const char* why);
// The exit handler put in place by openDisplay: see quit.cpp.
void closeOnExit(int status, void*);
void catchQuitSignals();
void restoreQuitSignals();

// sleep.cpp: the clock and sleeping; a press wakes sleepMs(-1).
void wantPreciseSleeps();
void notePress();

// desktop.cpp: what facility/desktop.h gives, on the display thread's side.
void applyTitle(Display& d);
// Whether to copy the page out at this refresh: not while the picture is
// held, unless it was let go since the last copy.
bool copyPageNow();
void notePressed(SDL_Scancode key);
void forgetPresses();
// The status a quit ends the program with, its message said first.
int quitStatus();

// x_connection.cpp: what SDL does not tell of the X connection.
// Stops the display thread for good (stopForGood) when the X connection
// breaks or the X server reports an error in our requests (our window
// destroyed by another client), instead of Xlib's exit() there.
void watchForLostDisplay();
// Notes the window's X connection, when it has one.
void watchX(Display& d);
// What the wait listens to on X: the connection's descriptor, or -1 when
// events are in hand already.
int xWaitFd(Display& d);
// Whether a focus change is among the events the X server sent, for SDL to
// hold back (see heldBackEvents).
bool xFocusChangeComing(Display& d);
// Why no X connection opens to display `name`: "no X server there", ...
const char* whyNoXServer(const char* name);

// wayland_connection.cpp: a broken Wayland connection (the compositor
// ended) stops the display thread for good, with "lost the display NAME".
void watchWayland(Display& d);
void stopIfWaylandLost(Display& d);
// What the wait listens to on Wayland: the connection's descriptor, or -1
// when events are in hand already.
int waylandWaitFd(Display& d);

}  // namespace facility::sdl
