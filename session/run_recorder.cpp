/*
 * Drives up to two recordings of one run, one in memory and one going to a file, and turns the one
 * in memory into a session file on request. RunRecorder::open sets the two flags that the later
 * steps go by, so it comes first, then start, then the frames, with finish for the file. A save
 * leaves the recording as it is, so play can go on being recorded after it, and a save that fails
 * is reported without stopping the program.
 */
#include "run_recorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <facility/facility.h>

#include <pictures/safe_file.h>

#include "messages.h"

namespace session {
namespace {

// Variants of one second's name tried before giving up.
constexpr int maxVariants = 100;

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Makes `folder` and the folders above it where missing; false with errno
// set when one cannot be made.
bool makeFolders(const std::string& folder) {
    // Starting at 1 keeps a leading '/' from being taken as an empty name: "/a/b" makes "/a", then
    // "/a/b". The size test comes first, so the end of the path counts as a separator.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        // EEXIST also comes back when a plain file has the name, which is why the whole path is
        // looked at again below.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        // stat succeeded here, so errno is set by hand for the caller's message.
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

std::string sessionsFolder() {
    // A relative XDG_DATA_HOME is no base folder, and is passed over.
    const std::string data = fromEnvironment("XDG_DATA_HOME");
    if (!data.empty() && data[0] == '/') return data + "/arena-games/sessions";
    const std::string home = fromEnvironment("HOME");
    if (!home.empty()) return home + "/.local/share/arena-games/sessions";
    return "";
}

std::string saveKeptSession(const Recording& kept, std::string_view program, std::time_t when) {
    const std::string folder = sessionsFolder();
    if (folder.empty()) {
        programs::say(program, "cannot save the session: neither XDG_DATA_HOME nor HOME is set");
        return "";
    }
    if (!makeFolders(folder)) {
        programs::say(program,
                      "cannot save the session in " + folder + ": " + std::strerror(errno));
        return "";
    }
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // The name as F12 names pictures, -2, -3 ... after the first: the file
    // is put under the first that is free, never over one.
    const std::string stem = std::string(program) + "-" + stamp;
    auto sessionFile = [&stem](int variant) {
        std::string name = stem;
        if (variant > 1) {
            name += '-';
            name += std::to_string(variant);
        }
        return name + ".session";
    };
    pictures::SafeFile out;
    std::string why;
    std::string path;
    // Cleared so that an older error is not reported as the cause; a failure that sets neither
    // `why` nor errno is then told as EIO.
    errno = 0;
    const bool ok = out.openNew(folder, sessionFile(1), why) &&
                    std::fwrite(kept.memory.data(), 1, kept.memory.size(), out.stream()) ==
                        kept.memory.size() &&
                    out.commitAsNew(sessionFile, maxVariants, path, why);
    if (!ok) {
        // Read before abandon(), whose own clean-up could change errno.
        if (why.empty()) why = std::strerror(errno != 0 ? errno : EIO);
        out.abandon();
        programs::say(program, "cannot save the session in " + folder + ": " + why);
        return "";
    }
    programs::say(program, "saved the session " + path);
    return path;
}

bool RunRecorder::open(std::string_view program, const std::string& recordPath, bool keep) {
    program_ = std::string(program);
    keep_ = keep;
    // Set up before the file is opened, so it is in place even when that open fails.
    if (keep_) keepInMemory(kept_, program, keptCheckInterval);
    toFile_ = !recordPath.empty();
    return !toFile_ || openRecording(file_, program, recordPath);
}

void RunRecorder::start(std::string_view generator, double seed, std::uint64_t startSum,
                        double now) {
    if (toFile_) startRecording(file_, program_, generator, seed, startSum, now);
    if (keep_) startRecording(kept_, program_, generator, seed, startSum, now);
}

void RunRecorder::saveIfAsked() {
    // The count is taken once and also when nothing is kept. Two presses in one second give two
    // files, the second ending in -2.
    for (int asked = facility::sessionKeyPresses(); asked > 0; --asked) {
        if (keep_) saveKeptSession(kept_, program_, std::time(nullptr));
    }
}

bool RunRecorder::finish() {
    return !toFile_ || finishRecording(file_);
}

}  // namespace session
