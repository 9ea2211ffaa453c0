// Files written so that no one finds half of one, and no file is harmed on
// the way:
// - a symbolic link is written through, to the file it names (a dangling
//   one creates that file; a loop of links is refused), and stays a link;
// - a regular file (or a new one) is written under a temporary name in its
//   own folder and renamed into place once complete; the temporary name
//   fits wherever the file's own name fits (its stem is cut to make room);
// - anything else (a device, a pipe, /dev/stdout and the like) is written
//   where it is, never replaced; the program's own descriptors (/dev/stdout,
//   /dev/fd/N) are written through as they are, after what went into them
//   before and without emptying them;
// - a temporary file is removed when its writer gives up, when an exception
//   unwinds past it (memory ran out), and when SIGINT, SIGTERM or SIGHUP
//   ends the program; the program then ends by that signal as it would
//   have. Where the program catches one of these itself (a window that
//   quits on Ctrl+C), the signal is left to it, and the writer finishes or
//   gives up as the program ends.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace pictures {

// Where a write to `path` goes.
struct Target {
    std::string path;      // `path` with its symbolic links followed
    bool exists = false;   // false: a new file is created there
    bool inPlace = false;  // written where it is: no regular file, or one
                           // reached through the kernel's own links (/proc)
    int descriptor = -1;   // this process's own descriptor it leads to
                           // (/dev/stdout), written through as it is
};
// False with `why` set (one clause, such as "Is a directory" or "Too many
// levels of symbolic links") and errno telling it when `path` cannot be a
// file's target.
bool findTarget(const std::string& path, Target& target, std::string& why);

// Whether `path` can be written as SafeFile writes it, found out without
// emptying or creating it: its folder must take a new file, and an existing
// file must be writable and not a folder. False with `why` set (one
// clause, such as "Permission denied").
bool canWrite(const std::string& path, std::string& why);

// One file being written. Destroyed before commit (an error, an exception),
// it leaves the target as it was and no temporary file behind.
class SafeFile {
  public:
    SafeFile() = default;
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Opens `path` for writing. With `readBack` the stream can also be read
    // and seeked where the target is written in place: it is then written
    // into a file of its own, copied out at commit. False with `why` set.
    bool open(const std::string& path, bool readBack, std::string& why);
    // Opens a new file for `folder` (empty: the working folder), to be put
    // there by commitAsNew; `name` gives the temporary name its stem.
    bool openNew(const std::string& folder, const std::string& name, std::string& why);
    std::FILE* stream() const { return file_; }

    // Closes the stream and puts the file in place; false with `why` set,
    // the target then left as it was where it is replaced whole.
    bool commit(std::string& why);
    // After openNew: closes the stream and puts the file in its folder under
    // the first of name(1), name(2) ... name(most) that is not taken, never
    // replacing a file; `path` is then its path. False with `why` set.
    bool commitAsNew(const std::function<std::string(int)>& name, int most, std::string& path,
                     std::string& why);
    // Closes the stream and removes the temporary file, if any.
    void abandon();

  private:
    bool openTemporary(const std::string& folder, const std::string& name, std::string& why);
    bool closeStream(std::string& why);
    void forget();

    std::string path_;       // the target, links followed
    Target target_;          // where it is written in place
    std::string folder_;     // its folder, ending in '/', or empty
    std::string final_;      // the target's own name in it
    std::string temporary_;  // the temporary name in it, while it is written
    int folderFd_ = -1;
    int watch_ = -1;  // its place among the files removed on a signal
    bool inPlace_ = false;
    bool copied_ = false;  // written in place from a file of its own
    std::FILE* file_ = nullptr;
};

}  // namespace pictures
