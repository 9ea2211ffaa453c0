#include "recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "messages.h"
#include "session_format.h"

namespace session {

namespace {

// A file this program created and has not started recording into yet; it is
// removed if the program ends before the recording starts.
const Recording* unstarted = nullptr;

void removeUnstarted() {
    if (unstarted != nullptr) unlink(unstarted->path.c_str());
}

[[noreturn]] void writeFailed(const Recording& r, int error) {
    programs::say(r.program, "cannot write the session " + programs::quoted(r.path) + ": " +
                                 std::strerror(error));
    std::exit(1);
}

// Into memory: grown by a quarter at a time, which bounds both the room
// unused and the copying.
void keepAt(Recording& r, const char* data, std::size_t size, std::int64_t at) {
    const std::size_t end = static_cast<std::size_t>(at) + size;
    if (end > r.memory.size()) {
        if (end > r.memory.capacity()) r.memory.reserve(end + end / 4 + 4096);
        r.memory.resize(end);
    }
    std::memcpy(r.memory.data() + at, data, size);
}

void writeAt(Recording& r, const char* data, std::size_t size, std::int64_t at) {
    if (r.inMemory) {
        keepAt(r, data, size, at);
        return;
    }
    while (size > 0) {
        const ssize_t n = pwrite(r.fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) writeFailed(r, n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
}

void append(Recording& r, const std::string& text) {
    writeAt(r, text.data(), text.size(), r.end);
    r.end += static_cast<std::int64_t>(text.size());
}

}  // namespace

void keepInMemory(Recording& r, std::string_view program, double checkEvery) {
    r.program = std::string(program);
    r.inMemory = true;
    r.checkEvery = checkEvery;
}

bool openRecording(Recording& r, std::string_view program, const std::string& path) {
    r.program = std::string(program);
    r.path = path;
    // Not emptied here: that waits until the game has started.
    bool created = true;
    r.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (r.fd < 0 && errno == EEXIST) {
        created = false;
        r.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (r.fd < 0) {
        programs::say(program,
                      "cannot record to " + programs::quoted(path) + ": " + std::strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(r.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        programs::say(program,
                      "cannot record to " + programs::quoted(path) + ": not a regular file");
        close(r.fd);
        r.fd = -1;
        return false;
    }
    // Held until the program ends: a second program recording into the same
    // file would interleave its frames with ours and lose both sessions.
    if (flock(r.fd, LOCK_EX | LOCK_NB) != 0) {
        programs::say(program, "cannot record to " + programs::quoted(path) +
                                   ": another recording is using it");
        close(r.fd);
        r.fd = -1;
        return false;
    }
    if (created) {
        unstarted = &r;
        std::atexit(removeUnstarted);
    }
    return true;
}

void startRecording(Recording& r, std::string_view build, std::string_view generator, double seed,
                    std::uint64_t startSum, double now) {
    if (r.inMemory) {
        r.memory.clear();
    } else {
        unstarted = nullptr;
        if (ftruncate(r.fd, 0) != 0) writeFailed(r, errno);
    }
    r.end = 0;
    std::string header = "# A session of " + std::string(build) + ", recorded as it was played; " +
                         "replay it with " + std::string(build) + "_replay --session FILE.\n";
    header += format::headerLines(build, generator, seed);
    append(r, header);
    r.frame = 0;
    r.start = now;
    r.lastCheck = now;
    recordCheck(r, startSum);
}

bool recordFrame(Recording& r, const KeySet& keys, double now, bool last) {
    ++r.frame;
    if (r.runAt >= 0 && keys == r.runKeys &&
        r.runFrames < std::numeric_limits<std::int32_t>::max()) {
        ++r.runFrames;
        const std::string field = format::countField(r.runFrames);
        writeAt(r, field.data(), field.size(), r.runAt);
    } else {
        const std::string line = format::keyLine(1, keys);
        r.runAt = r.end;
        r.runFrames = 1;
        r.runKeys = keys;
        append(r, line);
    }
    if (!last && now - r.lastCheck < r.checkEvery) return false;
    r.lastCheck = now;
    return true;
}

void recordCheck(Recording& r, std::uint64_t sum) {
    append(r, format::checkLine(r.frame, sum) + format::timeLine(r.frame, r.lastCheck - r.start));
}

bool finishRecording(Recording& r) {
    if (r.fd < 0) return true;
    const int fd = r.fd;
    r.fd = -1;
    if (close(fd) != 0) {
        programs::say(r.program, "cannot write the session " + programs::quoted(r.path) + ": " +
                                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace session
