#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../x_displays.h"

extern char** environ;

namespace e2e {

namespace {

// The environment with DISPLAY replaced (or removed when `display` is empty).
std::vector<std::string> environmentWith(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(entry);
    }
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& stdoutPath, const std::string& stderrPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool waitPid(pid_t pid, double seconds, int& status) {
    const double end = nowSeconds() + seconds;
    for (;;) {
        int raw = 0;
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        if (r < 0 || nowSeconds() >= end) return false;
        sleepSeconds(0.005);
    }
}

void stop(pid_t pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    int status = 0;
    if (!waitPid(pid, 5.0, status)) {
        kill(pid, SIGKILL);
        waitPid(pid, 5.0, status);
    }
}

}  // namespace

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

XServer::XServer(int width, int height) {
    // Xvfb writes its display number to the pipe once it serves it; a
    // number another server took first ends it with nothing written.
    // Only the write end reaches Xvfb.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string number;
    for (const std::string& choice : xdisplays::choices()) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETFD, 0);
        std::vector<std::string> args = {"Xvfb"};
        if (!choice.empty()) args.push_back(choice);
        args.insert(args.end(), {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                 "-nolisten", "tcp", "-noreset"});
        pid_ = spawn(args, environmentWith(""), "/dev/null", "/dev/null");
        close(fds[1]);
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) break;
        stop(pid_, SIGTERM);
        pid_ = -1;
    }
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

XServer::~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    stop(pid_, SIGTERM);
}

unsigned long XServer::waitForWindow(double seconds) const {
    const double end = nowSeconds() + seconds;
    do {
        Window rootReturn, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children,
                       &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                    a.c_class == InputOutput)
                    found = children[i];
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        sleepSeconds(0.02);
    } while (nowSeconds() < end);
    return 0;
}

bool XServer::geometry(unsigned long window, int& x, int& y, int& width, int& height) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a)) return false;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    return true;
}

void XServer::focus(unsigned long window) const {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void XServer::requestClose(unsigned long window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

bool XServer::xdotool(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void XServer::kill() {
    // Our own connection first: Xlib would end this process when it breaks.
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
    stop(pid_, SIGTERM);
    pid_ = -1;
}

Picture screenshot(const XServer& server) {
    Display* d = server.display();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    Picture p;
    XImage* image = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[std::size_t(y) * p.width + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return p;
}

bool Picture::save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = at(x, y);
            row[3 * x] = c >> 16 & 0xFF;
            row[3 * x + 1] = c >> 8 & 0xFF;
            row[3 * x + 2] = c & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

Program::Program(const std::string& path, const std::string& display,
                 const std::string& stderrPath) {
    pid_ = spawn({path}, environmentWith(display), "/dev/null", stderrPath);
}

Program::~Program() {
    stop(pid_, SIGKILL);
}

bool Program::waitExit(double seconds, int& status) {
    if (pid_ <= 0) return false;
    if (!waitPid(pid_, seconds, status)) return false;
    pid_ = -1;
    return true;
}

}  // namespace e2e
