// From a key press to the picture, measured from outside the program as a
// player meets it: arena_lockcam with the AI off and the ship still, Right
// pressed at a random moment, and the angle read-out of the heads-up display
// read back from the screen until its digits change; then Right released,
// a pause, and the next press.
//
//   latency_bench x       PROGRAM [--window] [--presses N]   (on $DISPLAY)
//   latency_bench wayland PROGRAM [--window] [--presses N] [--size WxH]
//
// On X the key goes through the XTest extension and the digits are read
// with XGetImage every 0.2 ms. On Wayland a headless sway of the
// benchmark's own takes the key from a virtual keyboard, and the digits are
// copied out of each frame the compositor makes (wlroots' screencopy), at
// the time the compositor gives that frame. FACILITY_RENDER reaches the
// program as it is set here.
//
// It prints the median, p90 and worst time beside the floor of the frame
// loop for the frame period it saw: a press waits 0 to one period for the
// next frame's poll, and the page drawn in that frame is shown from the next
// frame on, one period later: about 1.5 periods in the median, 2 at worst.
// Exit status 0 when the figures were measured, 2 when they could not be
// (no window, no read-out, presses that changed nothing); never on a figure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screencopy-unstable-v1-client-protocol.h"
#include "wayland_session.h"

namespace {

// The read-out's place on the 640x480 picture: "Main object's angle:" is 20
// cells of 8 pixels from (320, 10), its digits (up to "359") after it, in
// dark blue; only the glyphs' own pixels are set, so whatever passes behind
// them is told apart by colour.
constexpr int pictureWidth = 640, pictureHeight = 480;
constexpr int labelX = 320, digitsX = 320 + 20 * 8, textY = 10, cell = 8;
constexpr std::uint32_t darkBlue = 0x0275BE;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleepFor(double seconds) {
    if (seconds <= 0) return;
    timespec t{};
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
    nanosleep(&t, nullptr);
}

// Whether `pid`, a child, has ended, leaving it to be waited for.
bool ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "latency_bench: %s\n", why.c_str());
    return 2;
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the picture lies in a view of `w` x `h` pixels at (x, y): scaled to
// fit, aspect kept, centred.
struct Placement {
    double x = 0, y = 0, scale = 1;
};
Placement fit(int x, int y, int w, int h) {
    const double s = std::min(double(w) / pictureWidth, double(h) / pictureHeight);
    return {x + (w - pictureWidth * s) / 2, y + (h - pictureHeight * s) / 2, s};
}

// The view's pixels covering picture rectangle (px, py, pw, ph), a pixel
// more on each side, inside the view.
Rect onView(const Placement& p, int px, int py, int pw, int ph, int viewW, int viewH) {
    const int x0 = std::max(0, int(std::floor(p.x + px * p.scale)) - 1);
    const int y0 = std::max(0, int(std::floor(p.y + py * p.scale)) - 1);
    const int x1 = std::min(viewW, int(std::ceil(p.x + (px + pw) * p.scale)) + 1);
    const int y1 = std::min(viewH, int(std::ceil(p.y + (py + ph) * p.scale)) + 1);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Which pixels of a grab are the read-out's colour.
std::vector<bool> glyphs(const std::vector<std::uint32_t>& pixels) {
    std::vector<bool> mask(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        mask[i] = (pixels[i] & 0xFFFFFF) == darkBlue;
    return mask;
}

std::size_t count(const std::vector<bool>& mask) {
    return std::size_t(std::count(mask.begin(), mask.end(), true));
}

// What the benchmark needs of a display: the keys, the picture's place, and
// a rectangle of what is on the screen with the time it was there.
class Screen {
  public:
    virtual ~Screen() = default;
    virtual const char* name() const = 0;
    // Where the picture is, once the program's window is up.
    virtual bool place(double deadline, Placement& p, int& viewW, int& viewH) = 0;
    virtual void key(bool right, bool down) = 0;
    // The pixels (0xRRGGBB) of `r` and when they were on the screen; false
    // when none could be had before `deadline`.
    virtual bool grab(const Rect& r, double deadline, std::vector<std::uint32_t>& pixels,
                      double& at) = 0;
    // Seconds between two grabs: X is read when asked, Wayland frame by frame.
    virtual double pollEvery() const = 0;
    // What else the figures depend on, for the report ("" for nothing).
    virtual std::string about() const { return ""; }
};

// ---- X ----

class XScreen : public Screen {
  public:
    explicit XScreen(pid_t program) : program_(program) {}
    ~XScreen() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool open(std::string& why) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            why = "cannot open the X display";
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            why = "the X server has no XTest extension";
            return false;
        }
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        return true;
    }
    const char* name() const override { return "X"; }

    bool place(double deadline, Placement& p, int& viewW, int& viewH) override {
        while (now() < deadline && !ended(program_)) {
            window_ = find(DefaultRootWindow(display_));
            XWindowAttributes a{};
            if (window_ != 0 && XGetWindowAttributes(display_, window_, &a) &&
                a.map_state == IsViewable) {
                // Focus and pointer on the window, as a player clicking it.
                XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
                XTestFakeMotionEvent(display_, -1, a.x + a.width / 2, a.y + a.height / 2,
                                     CurrentTime);
                XSync(display_, False);
                viewW = a.width;
                viewH = a.height;
                p = fit(0, 0, a.width, a.height);
                return true;
            }
            sleepFor(0.05);
        }
        return false;
    }

    void key(bool right, bool down) override {
        const KeyCode code = XKeysymToKeycode(display_, right ? XK_Right : XK_2);
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XFlush(display_);
    }

    bool grab(const Rect& r, double, std::vector<std::uint32_t>& pixels, double& at) override {
        const double before = now();
        XImage* image = XGetImage(display_, window_, r.x, r.y, unsigned(r.w), unsigned(r.h),
                                  AllPlanes, ZPixmap);
        const double after = now();
        if (image == nullptr) return false;
        pixels.resize(std::size_t(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                pixels[std::size_t(y) * r.w + x] = std::uint32_t(XGetPixel(image, x, y));
        XDestroyImage(image);
        at = (before + after) / 2;
        return true;
    }
    double pollEvery() const override { return 0.0002; }

  private:
    // The program's viewable window under `w`, by its _NET_WM_PID.
    Window find(Window w) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && found == 0; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom_, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &left, &data) == Success &&
                data != nullptr) {
                if (items == 1 && format == 32 &&
                    pid_t(*reinterpret_cast<unsigned long*>(data)) == program_) {
                    found = children[i];
                }
                XFree(data);
            }
            if (found == 0) found = find(children[i]);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    pid_t program_;
    Display* display_ = nullptr;
    Atom pidAtom_ = 0;
    Window window_ = 0;
};

// ---- Wayland ----

class WaylandScreen : public Screen {
  public:
    WaylandScreen(const wayland::Compositor& c, pid_t program)
        : compositor_(c), program_(program) {}
    ~WaylandScreen() override {
        keyboard_.reset();
        if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
        if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
        if (memory_ != nullptr) munmap(memory_, size_);
        if (fd_ >= 0) close(fd_);
        if (manager_ != nullptr) zwlr_screencopy_manager_v1_destroy(manager_);
        if (display_ != nullptr) wl_display_disconnect(display_);
    }
    bool open(std::string& why) {
        keyboard_ = std::make_unique<wayland::VirtualKeyboard>(compositor_);
        if (!keyboard_->ok()) {
            why = "no virtual keyboard on the compositor's seat";
            return false;
        }
        display_ = wl_display_connect(compositor_.socketPath().c_str());
        if (display_ == nullptr) {
            why = "cannot connect to the compositor";
            return false;
        }
        static const wl_registry_listener listener = {global,
                                                      [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (manager_ == nullptr || output_ == nullptr || shm_ == nullptr) {
            why = "the compositor offers no output capture (wlr screencopy)";
            return false;
        }
        return true;
    }
    const char* name() const override { return "Wayland"; }

    bool place(double deadline, Placement& p, int& viewW, int& viewH) override {
        while (now() < deadline && !ended(program_)) {
            int x = 0, y = 0, w = 0, h = 0;
            if (compositor_.contentRect(program_, x, y, w, h)) {
                p = fit(x, y, w, h);
                viewW = x + w;
                viewH = y + h;
                return true;
            }
            sleepFor(0.05);
        }
        return false;
    }

    void key(bool right, bool down) override {
        const int code = right ? wayland::key::right : wayland::key::two;
        if (down)
            keyboard_->press(code);
        else
            keyboard_->release(code);
    }

    bool grab(const Rect& r, double deadline, std::vector<std::uint32_t>& pixels,
              double& at) override {
        Frame f;
        zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
            manager_, 0, output_, r.x, r.y, r.w, r.h);
        static const zwlr_screencopy_frame_v1_listener listener = {
            [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w,
               std::uint32_t h, std::uint32_t stride) {
                auto* f = static_cast<Frame*>(d);
                f->format = format;
                f->width = int(w);
                f->height = int(h);
                f->stride = int(stride);
                f->offered = true;
            },
            [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
                static_cast<Frame*>(d)->yInvert = (flags & 1) != 0;
            },
            [](void* d, zwlr_screencopy_frame_v1*, std::uint32_t secHi, std::uint32_t secLo,
               std::uint32_t nsec) {
                auto* f = static_cast<Frame*>(d);
                f->at = double((std::uint64_t(secHi) << 32) | secLo) + nsec * 1e-9;
                f->received = now();
                f->ready = true;
            },
            [](void* d, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(d)->failed = true; },
        };
        zwlr_screencopy_frame_v1_add_listener(frame, &listener, &f);
        bool ok = dispatchUntil([&] { return f.offered || f.failed; }, deadline) && !f.failed &&
                  buffer(f);
        if (ok) {
            zwlr_screencopy_frame_v1_copy(frame, buffer_);
            ok = dispatchUntil([&] { return f.ready || f.failed; }, deadline) && f.ready;
        }
        zwlr_screencopy_frame_v1_destroy(frame);
        if (!ok) return false;
        // The frame's own time, on the monotonic clock of the compositor's
        // outputs; the time it reached us where that is not believable.
        at = f.at > f.received - 1.0 && f.at <= f.received + 0.001 ? f.at : f.received;
        const bool swapped =
            f.format == WL_SHM_FORMAT_ABGR8888 || f.format == WL_SHM_FORMAT_XBGR8888;
        pixels.resize(std::size_t(f.width) * f.height);
        for (int y = 0; y < f.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const char*>(memory_) +
                std::size_t(f.yInvert ? f.height - 1 - y : y) * f.stride);
            for (int x = 0; x < f.width; ++x) {
                const std::uint32_t p = row[x];
                pixels[std::size_t(y) * f.width + x] =
                    swapped ? ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF) : p & 0xFFFFFF;
            }
        }
        return true;
    }
    double pollEvery() const override { return 0; }
    // The compositor shows a frame of the program's at its own output's
    // next refresh, which is part of every figure.
    std::string about() const override {
        const std::string outputs = compositor_.swaymsg("-t get_outputs");
        const std::size_t mode = outputs.find("\"current_mode\"");
        const std::size_t at = outputs.find("\"refresh\": ", mode);
        if (mode == std::string::npos || at == std::string::npos) return "";
        // Both clocks run at about the same rate, so where in the output's
        // period a frame lands stays nearly the same for a whole run.
        const double hz = std::atoi(outputs.c_str() + at + 11) / 1000.0;
        char text[160];
        std::snprintf(text, sizeof text,
                      "the compositor's output refreshes at %.2f Hz: it shows a frame up to "
                      "%.1f ms after the program gives it, at a phase that holds for the run",
                      hz, hz > 0 ? 1000.0 / hz : 0.0);
        return text;
    }

  private:
    struct Frame {
        std::uint32_t format = 0;
        int width = 0, height = 0, stride = 0;
        bool offered = false, yInvert = false, ready = false, failed = false;
        double at = 0, received = 0;
    };

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto* s = static_cast<WaylandScreen*>(data);
        if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
            s->manager_ = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && s->output_ == nullptr) {
            s->output_ =
                static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            s->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
    }

    // A shared-memory buffer of the frame's size and format, kept while they
    // stay the same.
    bool buffer(const Frame& f) {
        const std::size_t size = std::size_t(f.stride) * f.height;
        if (buffer_ != nullptr && size == size_ && f.format == format_ && f.width == width_)
            return true;
        if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
        if (pool_ != nullptr) wl_shm_pool_destroy(pool_);
        if (memory_ != nullptr) munmap(memory_, size_);
        if (fd_ >= 0) close(fd_);
        buffer_ = nullptr;
        pool_ = nullptr;
        memory_ = nullptr;
        fd_ = memfd_create("latency-frame", MFD_CLOEXEC);
        if (fd_ < 0 || size == 0 || ftruncate(fd_, off_t(size)) != 0) return false;
        memory_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (memory_ == MAP_FAILED) {
            memory_ = nullptr;
            return false;
        }
        size_ = size;
        format_ = f.format;
        width_ = f.width;
        pool_ = wl_shm_create_pool(shm_, fd_, int(size));
        buffer_ = wl_shm_pool_create_buffer(pool_, 0, f.width, f.height, f.stride, f.format);
        return buffer_ != nullptr;
    }

    template <class Done>
    bool dispatchUntil(Done done, double deadline) {
        while (!done()) {
            while (wl_display_prepare_read(display_) != 0)
                wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
            pollfd p{wl_display_get_fd(display_), POLLIN, 0};
            const int ms = int(std::max(0.0, (deadline - now()) * 1000.0));
            const int r = ms > 0 ? poll(&p, 1, ms) : 0;
            if (r <= 0) {
                wl_display_cancel_read(display_);
                if (now() >= deadline || r < 0) return done();
                continue;
            }
            if (wl_display_read_events(display_) != 0) return false;
            wl_display_dispatch_pending(display_);
        }
        return true;
    }

    const wayland::Compositor& compositor_;
    pid_t program_;
    std::unique_ptr<wayland::VirtualKeyboard> keyboard_;
    wl_display* display_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    wl_output* output_ = nullptr;
    wl_shm* shm_ = nullptr;
    int fd_ = -1;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t format_ = 0;
    int width_ = 0;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};

// ---- the measurement ----

struct Options {
    std::string where, program;
    bool window = false;
    int presses = 40;
    std::string size = "1920x1080";
};

// Reads the digits until their glyphs differ from `from`: the time they
// did, or a negative one when `deadline` came first.
double untilChanged(Screen& s, const Rect& r, const std::vector<bool>& from, double deadline,
                    std::vector<bool>& seen) {
    std::vector<std::uint32_t> pixels;
    double next = now();
    while (now() < deadline) {
        double at = 0;
        if (s.grab(r, deadline, pixels, at)) {
            seen = glyphs(pixels);
            if (seen != from) return at;
        }
        next += s.pollEvery();
        sleepFor(next - now());
        if (next < now() - 0.01) next = now();
    }
    return -1;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    if (q == 0.5) {
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    const std::size_t rank = std::size_t(std::ceil(q * double(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

int measure(Screen& s, const Options& o, const std::string& label) {
    // The read-out is up once its label is drawn where it should be; a
    // compositor may still move or resize the window at first, so the
    // picture's place is asked again until it is.
    Placement p;
    int viewW = 0, viewH = 0;
    Rect digits;
    std::vector<std::uint32_t> pixels;
    double at = 0;
    const double upBy = now() + 30;
    bool placed = false, up = false;
    while (!up && now() < upBy) {
        placed = s.place(upBy, p, viewW, viewH);
        if (!placed) break;
        const Rect labelRect = onView(p, labelX, textY, digitsX - labelX, cell, viewW, viewH);
        digits = onView(p, digitsX, textY, 4 * cell, cell, viewW, viewH);
        up = s.grab(labelRect, upBy, pixels, at) && count(glyphs(pixels)) > 40;
        if (!up) sleepFor(0.1);
    }
    if (!placed) return fail("the program's window did not show");
    if (!up) return fail("no angle read-out on the screen where the picture should show it");

    // The AI off, so that nothing but the key moves the read-out.
    s.key(false, true);
    sleepFor(0.15);
    s.key(false, false);
    sleepFor(0.3);

    std::mt19937_64 random(std::random_device{}());
    std::uniform_real_distribution<double> pause(0.15, 0.40);
    std::vector<double> delays, periods;
    int lost = 0;
    for (int i = 0; i < o.presses; ++i) {
        sleepFor(pause(random));
        double base = 0;
        if (!s.grab(digits, now() + 2, pixels, base)) {
            ++lost;
            continue;
        }
        const std::vector<bool> before = glyphs(pixels);
        std::vector<bool> first, second;
        const double pressed = now();
        s.key(true, true);
        const double shown = untilChanged(s, digits, before, pressed + 2, first);
        // One more change while the key is held: a frame period.
        const double next = shown < 0 ? -1 : untilChanged(s, digits, first, shown + 1, second);
        s.key(true, false);
        if (shown < 0) {
            ++lost;
            continue;
        }
        delays.push_back((shown - pressed) * 1000);
        if (next > 0) periods.push_back((next - shown) * 1000);
    }
    if (delays.empty() || lost * 4 > o.presses || periods.empty()) {
        return fail(std::to_string(lost) + " of " + std::to_string(o.presses) +
                    " presses changed nothing on the screen");
    }
    double period = 0;
    for (double d : periods)
        period += d;
    period /= double(periods.size());
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%s: %zu presses%s\n", label.c_str(), delays.size(),
                lost > 0 ? (", " + std::to_string(lost) + " lost").c_str() : "");
    std::printf("  key to picture: median %.1f ms, p90 %.1f ms, worst %.1f ms\n",
                quantile(delays, 0.5), quantile(delays, 0.9),
                *std::max_element(delays.begin(), delays.end()));
    std::printf("  frame period %.1f ms; floor: median %.1f ms, worst %.1f ms (load %.1f)\n",
                period, 1.5 * period, 2 * period, load[0]);
    if (const std::string about = s.about(); !about.empty()) std::printf("  %s\n", about.c_str());
    std::fflush(stdout);
    return 0;
}

pid_t gameX = -1;

// The last guard against a hang: every wait is bounded, and past this the
// benchmark ends its whole process group, its children with it.
bool ownGroup = false;
void onAlarm(int) {
    const char text[] = "latency_bench: gave up, the run took too long\n";
    (void)!write(2, text, sizeof text - 1);
    if (ownGroup) kill(0, SIGKILL);
    if (gameX > 0) kill(gameX, SIGKILL);
    _exit(2);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (wayland::waitFor(pid, 3) == -1) {
        kill(pid, SIGKILL);
        wayland::waitFor(pid, 3);
    }
}

std::string label(const Options& o, const std::string& size) {
    const char* render = std::getenv("FACILITY_RENDER");
    return std::string("arena_lockcam, ") + (o.where == "x" ? "X" : "Wayland") + ", " + size +
           (o.window ? " window" : " full screen") +
           ", FACILITY_RENDER=" + (render != nullptr && *render ? render : "(unset)");
}

int runX(const Options& o) {
    std::vector<std::string> args = {o.program};
    if (o.window) args.push_back("--window");
    char logName[] = "/tmp/latency_bench_XXXXXX";
    const int log = mkstemp(logName);
    gameX = fork();
    if (gameX == 0) {
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 2;
    {
        XScreen screen(gameX);
        std::string why;
        if (!screen.open(why)) {
            status = fail(why);
        } else {
            Display* d = XOpenDisplay(nullptr);
            const std::string size = d ? std::to_string(DisplayWidth(d, DefaultScreen(d))) + "x" +
                                             std::to_string(DisplayHeight(d, DefaultScreen(d)))
                                       : "?";
            if (d) XCloseDisplay(d);
            status = measure(screen, o, label(o, o.window ? "640x480" : size));
        }
    }
    stop(gameX);
    if (status != 0 && log >= 0)
        std::fprintf(stderr, "the program wrote:\n%s", wayland::readFile(logName).c_str());
    if (log >= 0) close(log);
    unlink(logName);
    return status;
}

int runWayland(const Options& o) {
    wayland::Compositor compositor(o.size);
    if (!compositor.ok())
        return fail("sway did not start: " + wayland::readFile(compositor.dir() + "/sway.log"));
    std::vector<std::string> args = {o.program};
    if (o.window) args.push_back("--window");
    const char* render = std::getenv("FACILITY_RENDER");
    std::vector<std::string> extra;
    if (render != nullptr) extra.push_back(std::string("FACILITY_RENDER=") + render);
    const std::string errPath = compositor.dir() + "/program.err";
    const pid_t game = compositor.start(args, extra, errPath);
    if (game <= 0) return fail("cannot start " + o.program);
    int status = 2;
    {
        WaylandScreen screen(compositor, game);
        std::string why;
        status = screen.open(why) ? measure(screen, o, label(o, o.window ? "640x480" : o.size))
                                  : fail(why);
    }
    stop(game);
    if (status != 0)
        std::fprintf(stderr, "the program wrote:\n%s", wayland::readFile(errPath).c_str());
    return status;
}

int usage() {
    std::fprintf(stderr,
                 "usage: latency_bench x|wayland PROGRAM [--window] [--presses N] [--size WxH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    Options o;
    o.where = argv[1];
    o.program = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window") {
            o.window = true;
        } else if (a == "--presses" && i + 1 < argc) {
            o.presses = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            o.size = argv[++i];
        } else {
            return usage();
        }
    }
    if (o.presses < 1 || (o.where != "x" && o.where != "wayland")) return usage();
    // Its own process group, so that the guard below ends the program and
    // the compositor with it and nothing around it.
    ownGroup = setpgid(0, 0) == 0 || getpgrp() == getpid();
    signal(SIGALRM, onAlarm);
    alarm(unsigned(60 + o.presses * 6));
    return o.where == "x" ? runX(o) : runWayland(o);
}
