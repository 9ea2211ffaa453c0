// Files written so that no one finds half of one: a regular file (or a new
// one) is written under a temporary name beside it and renamed into place
// once complete; a device or a pipe is written as it is.
#pragma once

#include <cstdio>
#include <string>

namespace pictures {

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
    // and seeked where the target is a device or pipe: it is then written
    // into a file of its own, copied out at commit. False with `why` set.
    bool open(const std::string& path, bool readBack, std::string& why);
    std::FILE* stream() const { return file_; }
    // Closes the stream and puts the file in place; false with `why` set,
    // the target then left as it was where it is replaced whole.
    bool commit(std::string& why);
    // Closes the stream and removes the temporary file, if any.
    void abandon();

  private:
    std::string path_;
    std::string temporary_;  // beside a regular target, while it is written
    bool plain_ = true;      // a regular file or a new one: renamed into place
    bool copied_ = false;    // a device or pipe written from a file of its own
    std::FILE* file_ = nullptr;
};

}  // namespace pictures
