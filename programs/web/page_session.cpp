// The page's way to the session recorded so far (page_session.h): the
// text of the in-memory file, which a session always is (digits, spaces,
// "#" lines in ASCII), for share.js to offer as a download.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "page_session.h"

namespace {
std::string text;
}

// Reads the session as it stands and returns where its text is; called
// straight, not through ccall, which waits for the sleeping main to end.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pageSession() {
    text.clear();
    std::FILE* file = std::fopen(programs::pageSessionPath, "rb");
    if (file == nullptr) return "";
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    return text.c_str();
}

// The length of the text pageSession returned last.
extern "C" EMSCRIPTEN_KEEPALIVE int pageSessionSize() {
    return static_cast<int>(text.size());
}
