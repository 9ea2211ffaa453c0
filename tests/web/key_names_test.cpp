// The browser's names of physical keys give the desktop's scan codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "keymap.h"
#include "web/key_names.h"

namespace {

using facility::detail::keyNameCount;
using facility::detail::keyNames;
using facility::detail::pcScanCode;

// Takes the first row whose name matches, so a second row with the same name would never be
// reached. An unknown name gives -1, distinct from the 0 that stands for a key without a scan
// code.
int codeOf(const std::string& name) {
    for (int i = 0; i < keyNameCount; ++i)
        if (name == keyNames[i].code) return pcScanCode(keyNames[i].key);
    return -1;
}

TEST(KeyNamesTest, TheGamesKeysByTheirBrowserNames) {
    // Different names may share a code: ArrowUp and Numpad8 both give 72, AltLeft and AltRight
    // both 56.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"Escape", 1},   {"Digit1", 2},    {"Digit2", 3},         {"KeyM", 50},
        {"Space", 57},   {"ArrowUp", 72},  {"ArrowLeft", 75},     {"ArrowRight", 77},
        {"Numpad8", 72}, {"Numpad4", 75},  {"Numpad6", 77},       {"Enter", 28},
        {"AltLeft", 56}, {"AltRight", 56}, {"IntlBackslash", 86}, {"Backslash", 43},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(c.name), c.code) << "scan code of the key the browser calls " << c.name;
}

TEST(KeyNamesTest, EveryRowIsOneDesktopKey) {
    std::set<std::string> names;
    for (int i = 0; i < keyNameCount; ++i) {
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(keyNames[i].code).second) << keyNames[i].code << " named twice";
        EXPECT_NE(pcScanCode(keyNames[i].key), 0)
            << keyNames[i].code << " is a key the desktop table has no code for";
    }
}

// Compares sets of codes, not keys, so one browser key is enough for a code that several desktop
// keys share.
TEST(KeyNamesTest, EveryDesktopCodeHasABrowserKey) {
    std::set<int> web, desktop;
    for (int i = 0; i < keyNameCount; ++i)
        web.insert(pcScanCode(keyNames[i].key));
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        const int code = pcScanCode(static_cast<SDL_Scancode>(key));
        // Keys without a code are left out, or 0 would be demanded of the browser's table too.
        if (code != 0) desktop.insert(code);
    }
    for (int code : desktop)
        EXPECT_TRUE(web.count(code)) << "no browser key gives scan code " << code;
}

}  // namespace
