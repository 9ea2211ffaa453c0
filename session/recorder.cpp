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

#include <pictures/safe_file.h>

#include "messages.h"
#include "session_format.h"

namespace session {

namespace {

// A new session file is made only as the recording starts (a program that
// fails to start, or is ended before, leaves nothing), at the end of the
// links its name leads through. Until the header is written the file holds
// no session: a failure then removes it.
std::string targetPath;
bool toCreate = false;
std::string starting;

[[noreturn]] void writeFailed(const Recording& r, int error) {
    if (!starting.empty()) unlink(starting.c_str());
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

// Opens an existing session file for the recording, locked; false with
// `why` set.
bool openExisting(Recording& r, const std::string& path, std::string& why) {
    r.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (r.fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(r.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
    } else if (flock(r.fd, LOCK_EX | LOCK_NB) != 0) {
        // Held until the program ends: a second program recording into the
        // same file would interleave its frames with ours and lose both
        // sessions.
        why = "another recording is using it";
    } else {
        return true;
    }
    close(r.fd);
    r.fd = -1;
    return false;
}

bool openRecording(Recording& r, std::string_view program, const std::string& path) {
    r.program = std::string(program);
    r.path = path;
    r.fd = -1;
    toCreate = false;
    pictures::Target target;
    std::string why;
    // Not emptied here: that waits until the game has started. A session
    // is rewritten in place as it grows, so it goes into a regular file only.
    bool ok = pictures::findTarget(path, target, why);
    if (ok && target.exists && target.inPlace) {
        ok = false;
        why = "not a regular file";
    }
    targetPath = target.path;
    toCreate = ok && !target.exists;
    if (toCreate) {
        ok = pictures::canWrite(target.path, why);
    } else if (ok) {
        ok = openExisting(r, target.path, why);
    }
    if (!ok) {
        programs::say(program, "cannot record to " + programs::quoted(path) + ": " + why);
        toCreate = false;
    }
    return ok;
}

void startRecording(Recording& r, std::string_view build, std::string_view generator, double seed,
                    std::uint64_t startSum, double now) {
    if (r.inMemory) {
        r.memory.clear();
    } else if (r.fd < 0) {
        r.fd = open(targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (r.fd >= 0) {
            starting = targetPath;
            if (flock(r.fd, LOCK_EX | LOCK_NB) != 0) writeFailed(r, errno);
        } else {
            const int failure = errno;
            std::string why = std::strerror(failure);
            // Made meanwhile, maybe by a second recording.
            if (failure != EEXIST || !openExisting(r, targetPath, why)) {
                programs::say(r.program,
                              "cannot record to " + programs::quoted(r.path) + ": " + why);
                std::exit(1);
            }
        }
    }
    if (!r.inMemory) {
        // An existing file is emptied here: until the header is in, it holds
        // no session either.
        starting = targetPath;
        if (ftruncate(r.fd, 0) != 0) writeFailed(r, errno);
    }
    r.end = 0;
    std::string header = "# A session of " + std::string(build) + ", recorded as it was played; " +
                         "replay it with " + std::string(build) + "_replay --session FILE.\n";
    header += format::headerLines(build, generator, seed);
    append(r, header);
    r.frame = 0;
    r.lastCheck = now;
    r.start = now;
    recordCheck(r, startSum);
    starting.clear();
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
