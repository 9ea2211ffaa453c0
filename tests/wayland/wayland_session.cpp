#include "wayland_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

extern char** environ;

namespace wayland {

namespace {

// Who runs sway and the programs when the tests are root; made once here.
constexpr const char* testUser = "arena-tests";

bool userToRunAs(long& uid, long& gid) {
    if (geteuid() != 0) return true;  // ourselves
    if (getpwnam(testUser) == nullptr) {
        const std::string add = std::string(
                                    "useradd --system --no-create-home --shell "
                                    "/usr/sbin/nologin ") +
                                testUser + " >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0 && getpwnam(testUser) == nullptr) return false;
    }
    const passwd* user = getpwnam(testUser);
    if (user == nullptr) return false;
    uid = user->pw_uid;
    gid = user->pw_gid;
    return true;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The signals a test sends reach the program's own handlers.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string firstEntry(const std::string& dir, const std::string& prefix, const char* without) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0 && name.find(without) == std::string::npos) found = name;
        }
        closedir(d);
    }
    return found;
}

}  // namespace

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int waitFor(pid_t pid, double seconds) {
    const double end = nowSeconds() + seconds;
    for (;;) {
        int raw = 0;
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (r < 0 || nowSeconds() >= end) return -1;
        sleepSeconds(0.005);
    }
}

Compositor::Compositor(const std::string& resolution, int scale) {
    if (!userToRunAs(uid_, gid_)) return;
    char pattern[] = "/tmp/wayland_test_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    runtime_ = dir_ + "/run";
    mkdir(runtime_.c_str(), 0700);
    chmod(dir_.c_str(), 0755);
    if (uid_ >= 0) {
        if (chown(dir_.c_str(), uid_t(uid_), gid_t(gid_)) != 0 ||
            chown(runtime_.c_str(), uid_t(uid_), gid_t(gid_)) != 0) {
            return;
        }
    }
    const std::string config = dir_ + "/config";
    std::ofstream(config) << "output HEADLESS-1 resolution " << resolution << " scale " << scale
                          << "\n";
    pid_ = spawn(
        asUser({"sway", "-c", config}),
        environment({"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                    false),
        dir_ + "/sway.log");
    for (int i = 0; i < 1000 && pid_ > 0 && socket_.empty(); ++i) {
        sleepSeconds(0.01);
        socket_ = firstEntry(runtime_, "wayland-", ".lock");
        if (!socket_.empty() && firstEntry(runtime_, "sway-ipc.", ".lock").empty()) socket_.clear();
    }
}

Compositor::~Compositor() {
    kill();
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
}

void Compositor::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (waitFor(pid_, 5.0) == -1) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, 5.0);
    }
    pid_ = -1;
}

#ifdef WAYLAND_KEEP_LOADED
namespace {
// The ASan runtime this test runs with, to come first among the libraries
// preloaded into a program; empty without one.
std::string asanRuntime() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos)
            return line.substr(at);
    }
    return "";
}
}  // namespace
#endif

std::vector<std::string> Compositor::environment(const std::vector<std::string>& extra,
                                                 bool program) const {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_,
                                    "XDG_RUNTIME_DIR=" + runtime_};
    if (!socket_.empty()) env.push_back("WAYLAND_DISPLAY=" + socket_);
    // The sanitizers' settings reach the programs. SDL loads its Wayland
    // libraries (xkbcommon, libdecor, EGL and the drivers under it) itself
    // and unloads them at the end, so what they keep for the life of the
    // process would be reported from frames no suppression can name: under
    // ASan the programs keep every library loaded (keep_loaded.c) and have
    // suppressions of their own. Without that the leak check is left out;
    // the X tests check the same programs for leaks.
    std::string preload;
#ifdef WAYLAND_KEEP_LOADED
    if (program && !asanRuntime().empty()) preload = asanRuntime() + ":" WAYLAND_KEEP_LOADED;
#else
    (void)program;
#endif
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
            env.push_back(std::string(*e) + (preload.empty() ? ":detect_leaks=0" : ""));
        } else if (std::strncmp(*e, "LSAN_OPTIONS=", 13) == 0 && !preload.empty()) {
            continue;
        } else if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0 && program) {
            // At exit the facility waits half a second for the display
            // thread and then leaves it behind on purpose, so that a display
            // that does not answer cannot hold the program. Under
            // ThreadSanitizer on a loaded machine, closing a 3840x2160
            // window can take longer, and the thread left behind is
            // reported as a leak; its races are still checked.
            env.push_back(std::string(*e) + ":report_thread_leaks=0");
        } else if (std::strstr(*e, "SAN_OPTIONS=") != nullptr) {
            env.push_back(*e);
        }
    }
    if (std::getenv("ASAN_OPTIONS") == nullptr && preload.empty())
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
#ifdef WAYLAND_KEEP_LOADED
    if (!preload.empty()) {
        env.push_back("LD_PRELOAD=" + preload);
        env.push_back("LSAN_OPTIONS=suppressions=" WAYLAND_LSAN_SUPPRESSIONS
                      ":print_suppressions=0");
    }
#endif
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<std::string> Compositor::asUser(const std::vector<std::string>& args) const {
    if (uid_ < 0) return args;
    std::vector<std::string> all = {"setpriv", "--reuid=" + std::to_string(uid_),
                                    "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

pid_t Compositor::start(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                        const std::string& errPath) const {
    return spawn(asUser(args), environment(extra, true), errPath);
}

std::string Compositor::swaymsg(const std::string& arguments) const {
    const std::string ipc = runtime_ + "/" + firstEntry(runtime_, "sway-ipc.", ".lock");
    return output("swaymsg -s " + ipc + " " + arguments + " 2>/dev/null");
}

int Compositor::fullScreen(pid_t pid) const {
    const std::string tree = swaymsg("-t get_tree");
    const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
    if (at == std::string::npos) return -1;
    // A view's fields come before its pid, its full-screen mode among them.
    const std::size_t mode = tree.rfind("\"fullscreen_mode\": ", at);
    if (mode == std::string::npos) return -1;
    return std::atoi(tree.c_str() + mode + 19);
}

bool Compositor::focused(pid_t pid) const {
    const std::string tree = swaymsg("-t get_tree");
    const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
    if (at == std::string::npos) return false;
    // A view's fields come before its pid, whether it has the focus among them.
    const std::string field = "\"focused\": ";
    const std::size_t focus = tree.rfind(field, at);
    return focus != std::string::npos && tree.compare(focus + field.size(), 4, "true") == 0;
}

bool Compositor::contentRect(pid_t pid, int& x, int& y, int& width, int& height) const {
    const std::string tree = swaymsg("-t get_tree");
    const std::size_t at = tree.find("\"pid\": " + std::to_string(pid) + ",");
    if (at == std::string::npos) return false;
    // The view's own rectangle and, within it, the content's, both before
    // its pid among its fields.
    const std::size_t outer = tree.rfind("\"rect\": {", at);
    const std::size_t inner = tree.rfind("\"window_rect\": {", at);
    if (outer == std::string::npos || inner == std::string::npos) return false;
    int ox = 0, oy = 0, ow = 0, oh = 0;
    const char* fields = " \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d";
    if (std::sscanf(tree.c_str() + outer + 9, fields, &ox, &oy, &ow, &oh) != 4 ||
        std::sscanf(tree.c_str() + inner + 16, fields, &x, &y, &width, &height) != 4) {
        return false;
    }
    x += ox;
    y += oy;
    return width > 0 && height > 0;
}

namespace {
// What grim takes with these arguments, as a picture.
Picture grab(const Compositor& c, const std::string& arguments) {
    Picture p;
    const std::string ppm =
        output("env XDG_RUNTIME_DIR=" + c.dir() + "/run WAYLAND_DISPLAY=" + c.socketPath() +
               " grim " + arguments + " -t ppm - 2>/dev/null");
    int width = 0, height = 0, maxValue = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &used) != 3) return p;
    const std::size_t start = std::size_t(used) + 1;
    if (maxValue != 255 || ppm.size() < start + std::size_t(width) * height * 3) return p;
    p.width = width;
    p.height = height;
    p.pixels.resize(std::size_t(width) * height);
    const auto* bytes = reinterpret_cast<const unsigned char*>(ppm.data() + start);
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
    return p;
}
}  // namespace

Picture screenshot(const Compositor& c) {
    return grab(c, "");
}

bool pixelAt(const Compositor& c, int x, int y, int scale, std::uint32_t& colour) {
    const Picture unit =
        grab(c, "-s " + std::to_string(scale) + " -g '" + std::to_string(x / scale) + "," +
                    std::to_string(y / scale) + " 1x1'");
    if (unit.width != scale || unit.height != scale) return false;
    colour = unit.at(x % scale, y % scale);
    return true;
}

struct Registry {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto* k = static_cast<VirtualKeyboard*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && k->seat_ == nullptr) {
            k->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
            k->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
};

VirtualKeyboard::VirtualKeyboard(const Compositor& c) {
    display_ = wl_display_connect(c.socketPath().c_str());
    if (display_ == nullptr) return;
    static const wl_registry_listener listener = {Registry::global, Registry::globalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_roundtrip(display_);
    if (seat_ == nullptr || manager_ == nullptr) return;

    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap_ = context_ ? xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                       : nullptr;
    if (keymap_ == nullptr) return;
    state_ = xkb_state_new(keymap_);
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (!written) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   std::uint32_t(size));
    wl_display_roundtrip(display_);
    close(fd);
}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) {
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

void VirtualKeyboard::send(int code, bool down) {
    if (keyboard_ == nullptr) return;
    const auto time = std::uint32_t(nowSeconds() * 1000.0);
    zwp_virtual_keyboard_v1_key(
        keyboard_, time, std::uint32_t(code),
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above evdev.
    xkb_state_update_key(state_, xkb_keycode_t(code + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_roundtrip(display_);
}

void VirtualKeyboard::press(int code) {
    send(code, true);
}

void VirtualKeyboard::release(int code) {
    send(code, false);
}

void VirtualKeyboard::tap(int code, double seconds) {
    press(code);
    sleepSeconds(seconds);
    release(code);
}

}  // namespace wayland
