// Reading the key lines of a recorded session, for the tests that judge the
// keys a program saw: a line "COUNT CODE..." stands for COUNT frames with
// those keys down; lines beginning with '#' are the header and the checks.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace session_keys {

// Adds the frames of one key line to `frames`; an empty line adds none.
inline void addKeyLine(const std::string& line, std::vector<std::set<int>>& frames) {
    std::istringstream words(line);
    long count = 0;
    words >> count;
    std::set<int> keys;
    for (int code; words >> code;)
        keys.insert(code);
    frames.insert(frames.end(), count, keys);
}

// The keys of every frame of the session at `path`, frames[n - 1] for
// frame n.
inline std::vector<std::set<int>> sessionKeys(const std::string& path) {
    std::vector<std::set<int>> frames;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        addKeyLine(line, frames);
    }
    return frames;
}

}  // namespace session_keys
