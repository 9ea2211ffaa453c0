// Text from outside the program (DISPLAY, the window system's own errors)
// in a message: it may hold anything, and must neither garble the terminal
// nor push the reason off the end of the line.
#include <cstring>

#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// Appends `c` as it is shown: printable ASCII as itself, a backslash
// doubled, every other byte as \xNN, so that no control byte (a newline,
// an escape sequence) reaches the terminal.
void showByte(unsigned char c, char* out, std::size_t room, std::size_t& at) {
    static const char hex[] = "0123456789abcdef";
    char shown[4];
    std::size_t n = 0;
    if (c == '\\') {
        shown[n++] = '\\';
        shown[n++] = '\\';
    } else if (c < 0x20 || c > 0x7E) {
        shown[n++] = '\\';
        shown[n++] = 'x';
        shown[n++] = hex[c >> 4];
        shown[n++] = hex[c & 15];
    } else {
        shown[n++] = static_cast<char>(c);
    }
    if (at + n >= room) return;
    std::memcpy(out + at, shown, n);
    at += n;
}

}  // namespace

std::size_t showText(const char* text, std::size_t most, char* out, std::size_t room) {
    std::size_t at = 0;
    if (room == 0) return 0;
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (length <= most) {
        for (std::size_t i = 0; i < length; ++i)
            showByte(bytes[i], out, room, at);
    } else {
        // Both ends: a name's start says where, its end which one.
        const std::size_t half = most / 2;
        for (std::size_t i = 0; i < half; ++i)
            showByte(bytes[i], out, room, at);
        for (const char dot : {'.', '.', '.'})
            showByte(static_cast<unsigned char>(dot), out, room, at);
        for (std::size_t i = length - half; i < length; ++i)
            showByte(bytes[i], out, room, at);
    }
    out[at] = '\0';
    return at;
}

}  // namespace facility::sdl
