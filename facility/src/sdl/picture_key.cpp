// F12: the picture shown, saved as a PNG file. The display thread copies the
// visible page under the screen lock when it sees the key (a memory copy,
// about 0.1 ms at 800 x 600); a writer thread of its own
// then names the file, encodes and writes it, so that the refresh never
// waits for the disk or the compressor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pictures/png.h>

#include "screen_state.h"
#include "sdl/backend.h"

namespace facility::sdl {
namespace {

struct Job {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::time_t when = 0;
    std::string name;
};

// Pictures taken and not yet written. A few may wait while a slow disk
// writes; a key held down past that is told, not queued without end.
constexpr std::size_t maxWaiting = 4;
// Variants of one second's name tried before giving up.
constexpr int maxVariants = 100;

std::mutex jobsMutex;
std::condition_variable jobsChanged;
std::deque<Job> jobs;
bool finishing = false;
std::thread writer;

void say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_PICTURES_DIR, else ~/Pictures when there is one, else the working
// folder (empty).
std::string picturesFolder() {
    const char* xdg = std::getenv("XDG_PICTURES_DIR");
    if (xdg != nullptr && *xdg != '\0') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        const std::string pictures = std::string(home) + "/Pictures";
        if (isFolder(pictures)) return pictures;
    }
    return "";
}

// NAME-YYYY-MM-DD-HHMMSS.png in local time; a second picture in the same
// second gets -2 before the extension, a third -3, and so on. The file is
// created here, exclusively, so that no existing one is overwritten.
int createPictureFile(const Job& job, const std::string& folder, std::string& path) {
    std::tm local{};
    localtime_r(&job.when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string stem = folder.empty() ? std::string() : folder + "/";
    stem += job.name;
    stem += '-';
    stem += stamp;
    for (int variant = 1; variant <= maxVariants; ++variant) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, variant == 1 ? ".png" : "-%d.png", variant);
        path = stem + suffix;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void writePicture(const Job& job) {
    const std::string folder = picturesFolder();
    const std::string where = folder.empty() ? "the working folder" : folder;
    std::string path;
    const int fd = createPictureFile(job, folder, path);
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        say("cannot save the picture in " + where + ": " + std::strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
        }
        return;
    }
    std::string error;
    bool ok = pictures::writePng(file, job.pixels.data(), job.width, job.height, error);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) {
        unlink(path.c_str());
        say("cannot save the picture " + path + ": " + error);
        return;
    }
    say("saved the picture " + path);
}

void writeJobs() {
    std::unique_lock hold(jobsMutex);
    for (;;) {
        jobsChanged.wait(hold, [] { return finishing || !jobs.empty(); });
        if (jobs.empty()) return;  // finishing, and all written
        Job job = std::move(jobs.front());
        jobs.pop_front();
        hold.unlock();
        writePicture(job);
        hold.lock();
    }
}

}  // namespace

bool isPictureKey(const SDL_KeyboardEvent& key) {
    return key.keysym.scancode == SDL_SCANCODE_F12 && key.repeat == 0;
}

void takePicture(Display& d) {
    d.pictureAsked = false;
    const detail::Screen& screen = detail::screen;
    if (!screen.open) return;
    Job job;
    job.width = screen.width;
    job.height = screen.height;
    const std::uint32_t* page = screen.pages[screen.visible].pixels;
    job.pixels.assign(page, page + std::size_t(job.width) * std::size_t(job.height));
    job.when = std::time(nullptr);
    job.name = detail::pictureName();
    if (job.name.empty()) job.name = program_invocation_short_name;
    std::lock_guard hold(jobsMutex);
    if (jobs.size() >= maxWaiting) {
        say("the picture was not saved: the ones before are still being written");
        return;
    }
    jobs.push_back(std::move(job));
    if (!writer.joinable()) writer = std::thread(writeJobs);
    jobsChanged.notify_all();
}

void finishPictures() {
    {
        std::lock_guard hold(jobsMutex);
        if (!writer.joinable()) return;
        finishing = true;
        jobsChanged.notify_all();
    }
    writer.join();
    std::lock_guard hold(jobsMutex);
    finishing = false;
}

}  // namespace facility::sdl
