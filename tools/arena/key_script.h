// Key scripts of the replay programs: each non-empty line is
// `COUNT [CODE ...]`, the scan codes held for the next COUNT frames; `#`
// starts a comment. After the last line no key is held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace replay {

struct KeySpan {
    std::int32_t frames;
    std::vector<int> codes;
};

class KeyScript {
  public:
    // Reads the whole script; false with `error` set to one line naming the
    // line at fault.
    bool read(std::FILE* file, const std::string& name, std::string& error);
    // The codes held in frame n (1, 2, ... in order; each call moves on).
    const std::vector<int>& nextFrame();

  private:
    std::vector<KeySpan> spans_;
    std::size_t span_ = 0;
    std::int32_t usedInSpan_ = 0;
    std::vector<int> none_;
};

}  // namespace replay
