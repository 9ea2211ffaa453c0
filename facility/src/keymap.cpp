#include "keymap.h"

#include <array>

namespace facility::detail {
namespace {

struct KeyCode {
    int usage;  // the key's USB usage number
    int code;   // its set-1 code
};

// Rows of the keyboard as they lie under the fingers. A USB usage names the
// physical position, so a French or German layout gives the same codes.
constexpr KeyCode keyCodes[] = {
    {41, 1},   // Escape
    {30, 2},   // 1
    {31, 3},   // 2
    {32, 4},   // 3
    {33, 5},   // 4
    {34, 6},   // 5
    {35, 7},   // 6
    {36, 8},   // 7
    {37, 9},   // 8
    {38, 10},  // 9
    {39, 11},  // 0
    {45, 12},  // Minus
    {46, 13},  // Equals
    {42, 14},  // Backspace

    {43, 15},  // Tab
    {20, 16},  // Q
    {26, 17},  // W
    {8, 18},   // E
    {21, 19},  // R
    {23, 20},  // T
    {28, 21},  // Y
    {24, 22},  // U
    {12, 23},  // I
    {18, 24},  // O
    {19, 25},  // P
    {47, 26},  // [
    {48, 27},  // ]
    {40, 28},  // Return

    {224, 29},  // Left Ctrl
    {4, 30},    // A
    {22, 31},   // S
    {7, 32},    // D
    {9, 33},    // F
    {10, 34},   // G
    {11, 35},   // H
    {13, 36},   // J
    {14, 37},   // K
    {15, 38},   // L
    {51, 39},   // Semicolon
    {52, 40},   // Apostrophe
    {53, 41},   // Grave

    {225, 42},  // Left Shift
    {49, 43},   // Backslash
    {50, 43},   // Non-US #
    {29, 44},   // Z
    {27, 45},   // X
    {6, 46},    // C
    {25, 47},   // V
    {5, 48},    // B
    {17, 49},   // N
    {16, 50},   // M
    {54, 51},   // Comma
    {55, 52},   // Period
    {56, 53},   // Slash
    {229, 54},  // Right Shift
    {85, 55},   // Keypad Multiply
    {226, 56},  // Left Alt
    {44, 57},   // Space
    {57, 58},   // Caps Lock

    {58, 59},  // F1
    {59, 60},  // F2
    {60, 61},  // F3
    {61, 62},  // F4
    {62, 63},  // F5
    {63, 64},  // F6
    {64, 65},  // F7
    {65, 66},  // F8
    {66, 67},  // F9
    {67, 68},  // F10
    {83, 69},  // Num Lock
    {71, 70},  // Scroll Lock

    // The keypad, with the navigation block on the codes it shares.
    {95, 71},   // Keypad 7
    {96, 72},   // Keypad 8
    {97, 73},   // Keypad 9
    {86, 74},   // Keypad Minus
    {92, 75},   // Keypad 4
    {93, 76},   // Keypad 5
    {94, 77},   // Keypad 6
    {87, 78},   // Keypad Plus
    {89, 79},   // Keypad 1
    {90, 80},   // Keypad 2
    {91, 81},   // Keypad 3
    {98, 82},   // Keypad 0
    {99, 83},   // Keypad Period
    {100, 86},  // Non-US backslash (beside left Shift)
    {68, 87},   // F11
    {69, 88},   // F12

    {74, 71},   // Home
    {82, 72},   // Up
    {75, 73},   // Page Up
    {80, 75},   // Left
    {79, 77},   // Right
    {77, 79},   // End
    {81, 80},   // Down
    {78, 81},   // Page Down
    {73, 82},   // Insert
    {76, 83},   // Delete
    {88, 28},   // Keypad Enter
    {228, 29},  // Right Ctrl
    {84, 53},   // Keypad Divide
    {230, 56},  // Right Alt
};

// Keyboard usages stop below 256.
constexpr int usageCount = 256;
constexpr std::array<unsigned char, usageCount> byUsage = [] {
    std::array<unsigned char, usageCount> table{};
    for (const KeyCode& k : keyCodes)
        table[k.usage] = static_cast<unsigned char>(k.code);
    return table;
}();

}  // namespace

int pcScanCode(int usbUsage) {
    if (usbUsage < 0 || usbUsage >= usageCount) return 0;
    return byUsage[usbUsage];
}

}  // namespace facility::detail
