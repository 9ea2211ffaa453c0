// What the Wayland tests drive: a headless sway of their own (run as an
// unprivileged user when the tests run as root, since sway refuses root), a
// program on it, real key events from a virtual keyboard with the standard
// evdev keymap, and pictures of the output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace wayland {

// A headless sway with one output, 1280x720 unless told, in a runtime
// folder of its own (mode 700), stopped with the object. An output `scale`
// above 1 gives windows that many pixels to each of the compositor's units.
class Compositor {
  public:
    explicit Compositor(const std::string& resolution = "1280x720", int scale = 1);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ok() const { return !socket_.empty(); }
    const std::string& socket() const { return socket_; }  // "wayland-1"
    const std::string& dir() const { return dir_; }        // for the test's files, the user's
    std::string socketPath() const { return runtime_ + "/" + socket_; }
    // Ends the compositor now, as when it crashes or the session ends.
    void kill();
    // swaymsg with these arguments; its standard output.
    std::string swaymsg(const std::string& arguments) const;
    // Whether a window of the program is full screen, per sway's tree; -1
    // when there is no window.
    int fullScreen(pid_t pid) const;
    // Whether a window of the program has the keyboard, per sway's tree.
    bool focused(pid_t pid) const;
    // Where the content of the program's window lies on the output, in the
    // compositor's units, per sway's tree; false when there is no window.
    bool contentRect(pid_t pid, int& x, int& y, int& width, int& height) const;

    // Starts `args` with the compositor's environment (no DISPLAY) and
    // `extra` variables, as the compositor's user; its standard error goes
    // to `errPath`.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                const std::string& errPath) const;

  private:
    // The compositor's environment with `extra`; for a program, with the
    // sanitizers' settings for it.
    std::vector<std::string> environment(const std::vector<std::string>& extra, bool program) const;
    std::vector<std::string> asUser(const std::vector<std::string>& args) const;

    pid_t pid_ = -1;
    std::string dir_, runtime_, socket_;
    long uid_ = -1, gid_ = -1;  // the user to run as; -1: ourselves
};

// The whole output, as 0xRRGGBB (grim).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
Picture screenshot(const Compositor& compositor);
// The output's pixel (x, y) alone, as 0xRRGGBB, for an output of scale
// `scale`: grim takes the compositor's unit around it, which costs little
// beside the whole output. False when grim took nothing.
bool pixelAt(const Compositor& compositor, int x, int y, int scale, std::uint32_t& colour);

// A keyboard of the test's own on the compositor's seat: the evdev keymap
// (pc105, us) through xkbcommon, keys sent by their evdev keycodes as a
// real keyboard sends them, the modifiers following.
class VirtualKeyboard {
  public:
    explicit VirtualKeyboard(const Compositor& compositor);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool ok() const { return keyboard_ != nullptr; }
    void press(int code);
    void release(int code);
    void tap(int code, double seconds = 0.1);

  private:
    void send(int code, bool down);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    friend struct Registry;
};

// evdev keycodes of the keys the programs read, and Alt+Enter.
namespace key {
inline constexpr int escape = 1, one = 2, two = 3, enter = 28, m = 50, leftAlt = 56, space = 57,
                     up = 103, left = 105, right = 106;
}

// Waits up to `seconds` for `pid`: its exit status (128 + signal), -1 when
// it still runs.
int waitFor(pid_t pid, double seconds);
double nowSeconds();
void sleepSeconds(double seconds);
std::string readFile(const std::string& path);

}  // namespace wayland
