// The physical key table: the codes the programs poll, and the twins that
// must share a code. Keys are named by SDL's scancodes, which are the USB
// usage numbers the table is keyed by.
#include "keymap.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using facility::detail::pcScanCode;

struct KeyCase {
    const char* name;
    SDL_Scancode key;
    int code;
};

// Codes may repeat, as with Up and Keypad8, which both read as 72. Names may not: they become test
// names, which must be unique within the suite and use only letters, digits and underscores.
const KeyCase keyCases[] = {
    {"Escape", SDL_SCANCODE_ESCAPE, 1},
    {"Digit1", SDL_SCANCODE_1, 2},
    {"Digit2", SDL_SCANCODE_2, 3},
    {"Digit0", SDL_SCANCODE_0, 11},
    {"Minus", SDL_SCANCODE_MINUS, 12},
    {"Equals", SDL_SCANCODE_EQUALS, 13},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 14},
    {"Tab", SDL_SCANCODE_TAB, 15},
    {"Q", SDL_SCANCODE_Q, 16},
    {"P", SDL_SCANCODE_P, 25},
    {"Enter", SDL_SCANCODE_RETURN, 28},
    {"LeftCtrl", SDL_SCANCODE_LCTRL, 29},
    {"A", SDL_SCANCODE_A, 30},
    {"L", SDL_SCANCODE_L, 38},
    {"LeftShift", SDL_SCANCODE_LSHIFT, 42},
    {"Z", SDL_SCANCODE_Z, 44},
    {"M", SDL_SCANCODE_M, 50},
    {"RightShift", SDL_SCANCODE_RSHIFT, 54},
    {"LeftAlt", SDL_SCANCODE_LALT, 56},
    {"Space", SDL_SCANCODE_SPACE, 57},
    {"F1", SDL_SCANCODE_F1, 59},
    {"F10", SDL_SCANCODE_F10, 68},
    {"F12", SDL_SCANCODE_F12, 88},
    {"Up", SDL_SCANCODE_UP, 72},
    {"Left", SDL_SCANCODE_LEFT, 75},
    {"Right", SDL_SCANCODE_RIGHT, 77},
    {"Down", SDL_SCANCODE_DOWN, 80},
    {"Keypad8", SDL_SCANCODE_KP_8, 72},
    {"Keypad4", SDL_SCANCODE_KP_4, 75},
    {"Keypad6", SDL_SCANCODE_KP_6, 77},
    {"Keypad2", SDL_SCANCODE_KP_2, 80},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, 28},
    {"RightCtrl", SDL_SCANCODE_RCTRL, 29},
    {"RightAlt", SDL_SCANCODE_RALT, 56},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside KeyCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameterised cases run as Keys/KeyTableTest, so the plain tests below that reuse the name
// form a suite of their own and take no parameter.
class KeyTableTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, GivesTheSetOneCode) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(pcScanCode(c.key), c.code) << c.name << " should read as scan code " << c.code;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest, testing::ValuesIn(keyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KeyTableTest, LetterRowsAreContiguousInKeyboardOrder) {
    const struct {
        const char* letters;
        int firstCode;
    } rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    for (const auto& row : rows) {
        int code = row.firstCode;
        for (const char* letter = row.letters; *letter != '\0'; ++letter, ++code) {
            // SDL numbers the letters alphabetically, while the codes follow the keyboard rows. W
            // is 22 past A, so its key is SDL_SCANCODE_A + 22, and as the second letter of its row
            // it must give 17.
            const SDL_Scancode key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (*letter - 'A'));
            EXPECT_EQ(pcScanCode(key), code) << "letter " << *letter;
        }
    }
}

TEST(KeyTableTest, DigitRowRunsFromTwoToEleven) {
    // Digit 1 must give 2 and digit 9 must give 10. SDL places 0 after 9, so the formula below
    // does not fit it; its code, 11, is checked in keyCases.
    for (int digit = 1; digit <= 9; ++digit) {
        const SDL_Scancode key = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + digit - 1);
        EXPECT_EQ(pcScanCode(key), digit + 1) << "digit " << digit;
    }
}

TEST(KeyTableTest, KeysWithoutACodeAndOutOfRangeGiveZero) {
    EXPECT_EQ(pcScanCode(SDL_SCANCODE_UNKNOWN), 0) << "unknown key";
    EXPECT_EQ(pcScanCode(SDL_SCANCODE_AUDIONEXT), 0) << "media key has no set-1 code here";
    // This and the next check sit just outside the two ends of the valid range, where a lookup
    // without a bounds check would read past its table.
    EXPECT_EQ(pcScanCode(static_cast<SDL_Scancode>(-1)), 0) << "negative scancode";
    EXPECT_EQ(pcScanCode(SDL_NUM_SCANCODES), 0) << "scancode past the table";
}

TEST(KeyTableTest, EveryCodeFitsTheKeyTable) {
    std::set<int> seen;
    // Walks every SDL scancode, including those without a key, so a code of 128 or more cannot
    // hide in a rarely used entry.
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        const int code = pcScanCode(static_cast<SDL_Scancode>(key));
        EXPECT_GE(code, 0) << "scancode " << key;
        EXPECT_LT(code, 128) << "scancode " << key << " would fall outside keyDown's range";
        // The set counts twins once, and 0 is left out because it means no code, so the total
        // below is of distinct usable codes.
        if (code != 0) seen.insert(code);
    }
    EXPECT_GE(seen.size(), 80u) << "the table should cover the whole main keyboard";
}

}  // namespace
