#include "messages.h"

#include <fcntl.h>
#include <unistd.h>

namespace programs {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c > 0x7E) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

}  // namespace

std::string quoted(std::string_view token) {
    std::string out = "'";
    if (token.size() <= quotedLength) {
        appendEscaped(out, token);
    } else {
        // Both ends: a path's end names the file, its start the place.
        appendEscaped(out, token.substr(0, quotedLength / 2));
        out += "...";
        appendEscaped(out, token.substr(token.size() - quotedLength / 2));
    }
    out += '\'';
    return out;
}

void say(std::string_view program, std::string_view message) {
    // One write from a buffer on the stack: no allocation, since this also
    // reports that memory ran out, and no line split among other output.
    char line[1024];
    const int n = std::snprintf(line, sizeof line, "%.*s: %.*s\n", static_cast<int>(program.size()),
                                program.data(), static_cast<int>(message.size()), message.data());
    if (n <= 0) return;
    std::size_t length = static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1;
    line[length - 1] = '\n';
    std::fwrite(line, 1, length, stderr);
}

namespace {
bool outputOpen = true;
}  // namespace

bool standardOutputOpen() {
    return outputOpen;
}

bool holdStandardStreams() {
    outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) outputOpen = false;
        // open() returns the lowest free number, which is this one.
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held != fd && held >= 0) close(held);
    }
    return outputOpen;
}

}  // namespace programs
