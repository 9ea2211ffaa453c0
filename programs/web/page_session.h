// In a web page the programs record every play from its start, into the
// page's in-memory files, so that the page can hand the play so far to the
// player as a session file at any moment ("Record" in share.js). The
// recorder writes each frame at once, so the file is a complete session up
// to the last frame whenever the page reads it.
#pragma once

#include <string>

namespace programs {

#ifdef __EMSCRIPTEN__
inline constexpr bool recordsForPage = true;
#else
inline constexpr bool recordsForPage = false;
#endif

// The in-memory file a page's play is recorded into.
inline constexpr const char* pageSessionPath = "/play.session";

// Where to record: the file asked for, else in a page its own file.
inline std::string recordPath(const std::string& asked) {
    return asked.empty() && recordsForPage ? std::string(pageSessionPath) : asked;
}

}  // namespace programs
