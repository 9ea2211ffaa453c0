// What the end-to-end tests drive: an X server of their own, a program on it,
// real key events and pictures of the X screen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

// An Xvfb on a display number it picks itself, stopped with the object.
class XServer {
  public:
    XServer(int width, int height);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }  // ":N"
    pid_t pid() const { return pid_; }                 // for stopping it (SIGSTOP)
    _XDisplay* display() const { return display_; }

    // The first mapped top-level window, 0 when none appears in time.
    unsigned long waitForWindow(double seconds) const;
    // Position and size of a top-level window on the screen.
    bool geometry(unsigned long window, int& x, int& y, int& width, int& height) const;
    // Gives the window the keyboard, as a window manager would on a click.
    void focus(unsigned long window) const;
    // Asks the window to close as a window manager's close button does.
    void requestClose(unsigned long window) const;
    // xdotool with these arguments against this server; true on success.
    bool xdotool(const std::string& arguments) const;
    // Ends the X server now, as when it crashes or the session ends.
    void kill();

  private:
    pid_t pid_ = -1;
    std::string name_;
    _XDisplay* display_ = nullptr;
};

// The whole X screen, as 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // Writes a binary PPM; false when the file cannot be written.
    bool save(const std::string& path) const;
};
Picture screenshot(const XServer& server);

// A program started with the given DISPLAY (empty: none at all), its standard
// error going to a file. Killed with the object if it still runs.
class Program {
  public:
    Program(const std::string& path, const std::string& display, const std::string& stderrPath);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits up to `seconds` for the program to end; true with its exit
    // status (or 128 + signal) when it did.
    bool waitExit(double seconds, int& status);

  private:
    pid_t pid_ = -1;
};

double nowSeconds();
void sleepSeconds(double seconds);

}  // namespace e2e
