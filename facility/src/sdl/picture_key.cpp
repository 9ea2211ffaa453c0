// F12: the picture shown, saved as a PNG file. The display thread copies the
// visible page under the screen lock when it sees the key (a memory copy,
// about 0.1 ms at 800 x 600); a writer thread of its own then encodes it
// into a temporary file in the pictures folder and gives it its name, so
// that the refresh never waits for the disk or the compressor and no one
// ever finds half a picture under a picture's name.
//
// Every press is a picture, however fast they come: presses between two
// refreshes are pictures of the same page, each under a name of its own.
// A picture that cannot be saved (a folder that takes no file, no memory
// left) is one line on standard error, and the game goes on.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pictures/png.h>
#include <pictures/safe_file.h>

#include "platform.h"
#include "sdl/backend.h"

namespace facility::sdl {
namespace {

struct Job {
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
    int width = 0;
    int height = 0;
    std::time_t when = 0;
    int presses = 1;  // each saved under a name of its own
    std::string name;
};

// Pages taken and not yet written. A few may wait while a slow disk writes;
// a key held down past that is told, not queued without end (each page is
// 1.2 MB at 640 x 480, 1.9 MB at 800 x 600).
constexpr std::size_t maxWaiting = 8;
// Variants of one second's name tried before giving up.
constexpr int maxVariants = 1000;

std::mutex jobsMutex;
std::condition_variable jobsChanged;
std::deque<Job> jobs;
bool finishing = false;
std::thread writer;
// F12 presses seen since the last picture was taken.
std::atomic<int> presses{0};

// One line without building a string: it also serves when memory ran out.
void sayPlain(const char* first, const char* second = "") {
    std::fprintf(stderr, "%s: %s%s\n", program_invocation_short_name, first, second);
}

void say(const std::string& line) {
    sayPlain(line.c_str());
}

// Why memory or a thread could not be had, for the line that says so.
const char* reasonOf(const std::exception& e) {
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_code c = s->code();
        if (c != std::errc::resource_unavailable_try_again && c != std::errc::not_enough_memory) {
            return s->what();
        }
    }
    return "out of memory";
}

bool isFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file, as the desktop
// writes it: lines NAME="VALUE", # comments, a value either $HOME/... or
// an absolute path, with \ before a character taken as that character. The
// last such line counts, as the shell that reads the file would have it.
// Empty when none is there or usable.
std::string picturesInUserDirs(const std::string& file, const std::string& home) {
    std::FILE* in = std::fopen(file.c_str(), "re");
    if (in == nullptr) return "";
    std::string found;
    char line[4096];
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    while (std::fgets(line, sizeof line, in) != nullptr) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.substr(0, key.size()) != key) continue;
        text.remove_prefix(key.size());
        const bool quotedValue = !text.empty() && text.front() == '"';
        if (quotedValue) text.remove_prefix(1);
        std::string value;
        bool closed = !quotedValue;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\\' && i + 1 < text.size()) {
                value += text[++i];
            } else if (quotedValue && c == '"') {
                closed = true;
                break;
            } else if (!quotedValue && (c == ' ' || c == '\t' || c == '\n' || c == '#')) {
                break;
            } else if (c == '\n') {
                break;
            } else {
                value += c;
            }
        }
        if (!closed) continue;
        constexpr std::string_view homeWord = "$HOME";
        if (value.compare(0, homeWord.size(), homeWord) == 0 &&
            (value.size() == homeWord.size() || value[homeWord.size()] == '/')) {
            if (home.empty()) continue;
            found = home + value.substr(homeWord.size());
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    std::fclose(in);
    return found;
}

// Where the desktop keeps pictures, as xdg-user-dir PICTURES finds it:
// XDG_PICTURES_DIR from the environment, else from the user-dirs.dirs file
// (in XDG_CONFIG_HOME, else ~/.config), else ~/Pictures, else the working
// folder (empty). A folder named that does not exist is passed over for
// the next, as the desktop's own programs do.
std::string picturesFolder() {
    const std::string named = fromEnvironment("XDG_PICTURES_DIR");
    if (isFolder(named)) return named;
    const std::string home = fromEnvironment("HOME");
    std::string config = fromEnvironment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = home.empty() ? "" : home + "/.config";
    if (!config.empty()) {
        const std::string listed = picturesInUserDirs(config + "/user-dirs.dirs", home);
        if (isFolder(listed)) return listed;
    }
    if (!home.empty() && isFolder(home + "/Pictures")) return home + "/Pictures";
    return "";
}

// NAME-YYYY-MM-DD-HHMMSS.png in local time, and from the second picture of
// one second on -2, -3 ... before the extension.
std::string stampOf(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return stamp;
}

std::string pictureFile(const std::string& stem, int variant) {
    return variant == 1 ? stem + ".png" : stem + "-" + std::to_string(variant) + ".png";
}

void writePicture(const Job& job) {
    const std::string folder = picturesFolder();
    const std::string where = folder.empty() ? "the working folder" : folder;
    const std::string stem = job.name + "-" + stampOf(job.when);
    pictures::SafeFile out;
    std::string why;
    if (!out.openNew(folder, pictureFile(stem, 1), why)) {
        say("cannot save the picture in " + where + ": " + why);
        return;
    }
    errno = 0;
    if (!pictures::writePng(out.stream(), job.pixels->data(), job.width, job.height, why)) {
        if (why.empty()) why = std::strerror(errno);
        say("cannot save the picture in " + where + ": " + why);
        return;  // the temporary file goes with `out`
    }
    std::string path;
    if (!out.commitAsNew([&](int variant) { return pictureFile(stem, variant); }, maxVariants, path,
                         why)) {
        say("cannot save the picture in " + where + ": " + why);
        return;
    }
    say("saved the picture " + path);
}

// Each press of a job, one after another: a file each.
void writeJob(const Job& job) {
    for (int press = 0; press < job.presses; ++press) {
        try {
            writePicture(job);
        } catch (const std::exception& e) {
            sayPlain("cannot save the picture: ", reasonOf(e));
        }
    }
}

void writeJobs() {
    std::unique_lock hold(jobsMutex);
    for (;;) {
        jobsChanged.wait(hold, [] { return finishing || !jobs.empty(); });
        if (jobs.empty()) return;  // finishing, and all written
        Job job = std::move(jobs.front());
        jobs.pop_front();
        hold.unlock();
        writeJob(job);
        job = Job{};  // its page freed before the lock is taken again
        hold.lock();
    }
}

// One line for each press of a picture not taken.
void sayNotSaved(int count, const char* first, const char* reason) {
    for (int i = 0; i < count; ++i)
        sayPlain(first, reason);
}

}  // namespace

bool isPictureKey(const SDL_KeyboardEvent& key) {
    const bool picture = key.keysym.scancode == SDL_SCANCODE_F12 && key.repeat == 0;
    if (picture) presses.fetch_add(1, std::memory_order_relaxed);
    return picture;
}

void takePicture(Display& d) {
    d.pictureAsked = false;
    int count = presses.exchange(0, std::memory_order_relaxed);
    if (count < 1) count = 1;
    const detail::PagesView screen = detail::viewPages();
    if (!screen.open) return;
    std::unique_lock hold(jobsMutex, std::defer_lock);
    const std::size_t pageBytes =
        std::size_t(screen.width) * std::size_t(screen.height) * sizeof(std::uint32_t);
    hold.lock();
    const bool newThread = !writer.joinable();
    hold.unlock();
    if (!roomForPicture(d, pageBytes, newThread)) {
        sayNotSaved(count, "cannot save the picture: ", "out of memory");
        return;
    }
    bool queued = false;
    try {
        Job job;
        job.width = screen.width;
        job.height = screen.height;
        const std::uint32_t* page = detail::pagePixels(screen.visible);
        job.pixels = std::make_shared<const std::vector<std::uint32_t>>(
            page, page + std::size_t(job.width) * std::size_t(job.height));
        job.when = std::time(nullptr);
        job.presses = count;
        job.name = detail::pictureName();
        if (job.name.empty()) job.name = program_invocation_short_name;
        hold.lock();
        if (jobs.size() >= maxWaiting) {
            hold.unlock();
            sayNotSaved(count, "the picture was not saved: the ones before are still being written",
                        "");
            return;
        }
        jobs.push_back(std::move(job));
        queued = true;
        if (!writer.joinable()) writer = std::thread(writeJobs);
        jobsChanged.notify_all();
    } catch (const std::exception& e) {
        // No memory for the page or the name, or no thread to write it.
        if (queued) jobs.pop_back();
        if (hold.owns_lock()) hold.unlock();
        sayNotSaved(count, "cannot save the picture: ", reasonOf(e));
    }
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
