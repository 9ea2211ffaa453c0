#include "pictures/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace pictures {

namespace {

// Links followed before a chain of them counts as a loop, as the kernel
// counts them.
constexpr int mostLinks = 40;
// The file system of /proc, whose links (/proc/self/fd/1 behind
// /dev/stdout) name open files rather than paths.
constexpr long procMagic = 0x9fa0;
#ifdef O_PATH
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no need to read it
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// Temporary names tried in one folder before giving up.
constexpr int mostAttempts = 100;

// The folder part of `path`, ending in '/', or empty for the working folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Files removed when a signal ends the program ----------------------
//
// A fixed table the handler reads without a lock or an allocation: a slot
// is claimed (busy), filled, then published (live); the handler removes
// each live one. Writers are few at a time (a dump and a clip, a picture).

constexpr int slotCount = 16;
constexpr int free_ = 0, busy = 1, live = 2;
struct Slot {
    std::atomic<int> state{free_};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
Slot slots[slotCount];

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::mutex watchMutex;  // over the count and the handlers put in place
int watched = 0;
bool ours[3] = {};  // whether our handler is in place for each signal

void onEndingSignal(int number) {
    const int saved = errno;
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == live) unlinkat(slot.folder, slot.name, 0);
    }
    // Then the program ends by the signal, as it would have without us.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(number, &plain, nullptr);
    raise(number);  // blocked until this handler returns
    errno = saved;
}

// Our handler goes in for a signal only where the program left it to end
// the program: one it catches itself (the window's Ctrl+C, which quits as
// Escape does) or ignores (nohup) stays as it is.
void catchEndingSignals() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction old {};
        if (sigaction(endingSignals[i], nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction mine {};
        mine.sa_handler = onEndingSignal;
        sigemptyset(&mine.sa_mask);
        mine.sa_flags = SA_RESTART;
        ours[i] = sigaction(endingSignals[i], &mine, nullptr) == 0;
    }
}

void releaseEndingSignals() {
    for (int i = 0; i < 3; ++i) {
        if (!ours[i]) continue;
        struct sigaction now {};
        sigaction(endingSignals[i], nullptr, &now);
        if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == onEndingSignal) {
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            sigaction(endingSignals[i], &plain, nullptr);
        }
        ours[i] = false;
    }
}

// Puts `name` in `folder` among the files a signal removes; -1 when the
// table is full or the name too long for it (it is then left unwatched).
int watch(int folder, const std::string& name) {
    if (name.size() > NAME_MAX) return -1;
    for (int i = 0; i < slotCount; ++i) {
        int expected = free_;
        if (!slots[i].state.compare_exchange_strong(expected, busy)) continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        {
            std::lock_guard hold(watchMutex);
            if (watched++ == 0) catchEndingSignals();
        }
        slots[i].state.store(live, std::memory_order_release);
        return i;
    }
    return -1;
}

void unwatch(int slot) {
    if (slot < 0) return;
    slots[slot].state.store(free_, std::memory_order_release);
    std::lock_guard hold(watchMutex);
    if (--watched == 0) releaseEndingSignals();
}

// The temporary name of attempt `attempt` for `name`, in a folder that
// takes names of at most `most` bytes: the name's stem is cut (at a whole
// UTF-8 character) so that it fits wherever the name itself fits.
std::string temporaryName(const std::string& name, int attempt, long most) {
    const std::string tail = ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    std::size_t keep = name.size();
    if (most > 0 && keep + tail.size() > static_cast<std::size_t>(most)) {
        keep = static_cast<std::size_t>(most) > tail.size() ? most - tail.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return name.substr(0, keep) + tail;
}

// Copies the whole of `from` into `fd`.
bool copyOut(std::FILE* from, int fd) {
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
        for (std::size_t done = 0; done < n;) {
            const ssize_t wrote = write(fd, buffer + done, n - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
    }
    return !std::ferror(from);
}

int openInPlace(const Target& target) {
    if (target.descriptor >= 0) {
        // Written where the descriptor's next write goes, after what the
        // program wrote into it before (its append mode kept, nothing emptied).
        std::fflush(nullptr);
        return fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    }
    struct stat info;
    const bool regular = stat(target.path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
}

bool failWith(int error, std::string& why) {
    why = std::strerror(error);
    errno = error;
    return false;
}

// The descriptor N of this process's own /proc/self/fd/N (where
// /dev/stdout and /dev/fd/N lead), or -1.
int ownDescriptor(const std::string& path) {
    for (const std::string& self :
         {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        if (path.compare(0, self.size(), self) != 0 || path.size() == self.size()) continue;
        int n = 0;
        for (std::size_t i = self.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9' || n > 100000000) return -1;
            n = n * 10 + (path[i] - '0');
        }
        return n;
    }
    return -1;
}

}  // namespace

bool findTarget(const std::string& path, Target& target, std::string& why) {
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return failWith(errno, why);
            target = Target{at, false, false};  // a new file, maybe at a dangling link's end
            return true;
        }
        if (S_ISDIR(info.st_mode)) return failWith(EISDIR, why);
        if (!S_ISLNK(info.st_mode)) {
            target = Target{at, true, !S_ISREG(info.st_mode)};
            return true;
        }
        if (links == mostLinks) return failWith(ELOOP, why);
        const std::string folder = folderOf(at);
        struct statfs system;
        if (statfs(folder.empty() ? "." : folder.c_str(), &system) == 0 &&
            static_cast<long>(system.f_type) == procMagic) {
            // An open file's own link: whatever it is, it is written through it.
            struct stat named;
            if (stat(at.c_str(), &named) == 0 && S_ISDIR(named.st_mode)) {
                return failWith(EISDIR, why);
            }
            target = Target{at, true, true, ownDescriptor(at)};
            return true;
        }
        std::string text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
            return failWith(n < 0 ? errno : ENAMETOOLONG, why);
        }
        text.resize(static_cast<std::size_t>(n));
        at = !text.empty() && text.front() == '/' ? text : folder + text;
    }
}

bool canWrite(const std::string& path, std::string& why) {
    Target target;
    if (!findTarget(path, target, why)) {
        if (errno == EISDIR) why = "it is a directory";
        return false;
    }
    if (target.exists && access(target.path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (target.inPlace) return true;
    SafeFile trial;
    if (!trial.openNew(folderOf(target.path), nameOf(target.path), why)) return false;
    trial.abandon();
    return true;
}

SafeFile::~SafeFile() {
    abandon();
}

bool SafeFile::openTemporary(const std::string& folder, const std::string& name, std::string& why) {
    folder_ = folder;
    final_ = name;
    folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), folderFlags);
    if (folderFd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    const long most = fpathconf(folderFd_, _PC_NAME_MAX);
    for (int attempt = 0; attempt < mostAttempts; ++attempt) {
        temporary_ = temporaryName(name, attempt, most > 0 ? most : NAME_MAX);
        // Watched before it exists: a signal between the two leaves nothing.
        watch_ = watch(folderFd_, temporary_);
        const int fd =
            openat(folderFd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file_ = fdopen(fd, "wb");
            if (file_ != nullptr) return true;
            why = std::strerror(errno);
            close(fd);
            abandon();
            return false;
        }
        const int failure = errno;
        unwatch(watch_);
        watch_ = -1;
        if (failure != EEXIST) {
            why = std::strerror(failure);
            temporary_.clear();
            abandon();
            return false;
        }
    }
    why = std::strerror(EEXIST);
    temporary_.clear();
    abandon();
    return false;
}

bool SafeFile::open(const std::string& path, bool readBack, std::string& why) {
    abandon();
    Target target;
    if (!findTarget(path, target, why)) return false;
    path_ = target.path;
    target_ = target;
    inPlace_ = target.inPlace;
    if (!inPlace_) return openTemporary(folderOf(path_), nameOf(path_), why);
    copied_ = readBack;
    int fd = -1;
    if (copied_) {
        file_ = std::tmpfile();  // never named: nothing to remove
    } else {
        fd = openInPlace(target);
        file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    }
    if (file_ == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

bool SafeFile::openNew(const std::string& folder, const std::string& name, std::string& why) {
    abandon();
    path_.clear();
    inPlace_ = false;
    std::string within = folder;
    if (!within.empty() && within.back() != '/') within += '/';
    return openTemporary(within, name, why);
}

bool SafeFile::closeStream(std::string& why) {
    if (file_ == nullptr) {
        why = std::strerror(EBADF);
        return false;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) == 0) return true;
    why = std::strerror(errno);
    return false;
}

bool SafeFile::commit(std::string& why) {
    if (copied_ && file_ != nullptr) {
        const int fd = openInPlace(target_);
        bool ok = fd >= 0 && copyOut(file_, fd);
        const int failure = errno;
        if (fd >= 0 && close(fd) != 0 && ok) ok = false;
        if (!ok) {
            why = std::strerror(failure != 0 ? failure : errno);
            abandon();
            return false;
        }
    }
    if (!closeStream(why)) {
        abandon();
        return false;
    }
    if (inPlace_) {
        forget();
        return true;
    }
    if (renameat(folderFd_, temporary_.c_str(), folderFd_, final_.c_str()) != 0) {
        why = std::strerror(errno);
        abandon();
        return false;
    }
    temporary_.clear();
    forget();
    return true;
}

bool SafeFile::commitAsNew(const std::function<std::string(int)>& name, int most, std::string& path,
                           std::string& why) {
    if (!closeStream(why)) {
        abandon();
        return false;
    }
    for (int k = 1; k <= most; ++k) {
        const std::string candidate = name(k);
        // Put in place only if the name is free: rename without replacing,
        // or a second link where the file system has no such rename.
#ifdef RENAME_NOREPLACE
        int done = renameat2(folderFd_, temporary_.c_str(), folderFd_, candidate.c_str(),
                             RENAME_NOREPLACE);
#else
        int done = -1;
        errno = ENOSYS;
#endif
        if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
            done = linkat(folderFd_, temporary_.c_str(), folderFd_, candidate.c_str(), 0);
            if (done == 0) unlinkat(folderFd_, temporary_.c_str(), 0);
        }
        if (done == 0) {
            path = folder_ + candidate;
            temporary_.clear();
            forget();
            return true;
        }
        if (errno != EEXIST) {
            why = std::strerror(errno);
            abandon();
            return false;
        }
    }
    why = std::strerror(EEXIST);
    abandon();
    return false;
}

void SafeFile::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlinkat(folderFd_, temporary_.c_str(), 0);
    temporary_.clear();
    forget();
}

void SafeFile::forget() {
    unwatch(watch_);
    watch_ = -1;
    if (folderFd_ >= 0) close(folderFd_);
    folderFd_ = -1;
    copied_ = false;
}

}  // namespace pictures
