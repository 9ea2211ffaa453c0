#include "pictures/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pictures {

namespace {

bool isPlainTarget(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

// A new name beside `path` for writing it; the file is created (empty).
// -1 with errno set when none can be made.
int createBeside(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Copies the whole of `from` into the device or pipe `path`.
bool copyOut(std::FILE* from, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || std::fseek(from, 0, SEEK_SET) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
        ok = write(fd, buffer, n) == static_cast<ssize_t>(n);
    ok = !std::ferror(from) && ok;
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok && errno == 0) errno = saved;
    return ok;
}

}  // namespace

bool canWrite(const std::string& path, std::string& why) {
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        why = "it is a directory";
        return false;
    }
    if (exists && access(path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) return true;  // a device or pipe: written in place
    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(temporary.c_str());
    return true;
}

SafeFile::~SafeFile() {
    abandon();
}

bool SafeFile::open(const std::string& path, bool readBack, std::string& why) {
    abandon();
    path_ = path;
    plain_ = isPlainTarget(path);
    copied_ = !plain_ && readBack;
    int fd = -1;
    if (plain_) {
        fd = createBeside(path, temporary_);
        file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    } else if (copied_) {
        file_ = std::tmpfile();
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    }
    if (file_ == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) close(fd);
        if (plain_ && fd >= 0) unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

bool SafeFile::commit(std::string& why) {
    bool ok = !copied_ || copyOut(file_, path_);
    std::FILE* file = file_;
    file_ = nullptr;
    ok = std::fclose(file) == 0 && ok;
    if (ok && plain_) ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
    if (ok) {
        temporary_.clear();
    } else {
        why = std::strerror(errno);
        abandon();
    }
    return ok;
}

void SafeFile::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (plain_ && !temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace pictures
