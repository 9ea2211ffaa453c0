// Which file a path names, whatever its spelling.
#include <sys/stat.h>

#include <cstdlib>

#include <pictures/safe_file.h>

#include "replay_common.h"

namespace replay {

// An existing file is known by its device and inode, so hard links and different spellings compare
// alike; a missing one by its place.
FileId fileId(const std::string& given) {
    pictures::Target target;
    std::string why;
    const std::string path = pictures::findTarget(given, target, why) ? target.path : given;
    FileId id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file itself does not exist, so only its directory is resolved: "a/../b.txt" splits into
    // "a/../" and "b.txt". A directory that cannot be resolved stays as spelled.
    char* real = realpath(dir.c_str(), nullptr);
    id.place = (real != nullptr ? std::string(real) : dir) + "/" + name;
    std::free(real);
    return id;
}

}  // namespace replay
