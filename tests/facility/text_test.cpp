// Text in 8 x 8 cells, and the glyph table itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "font.h"
#include "page_fixture.h"

namespace facility::testing {
namespace {

using TextTest = PageTest;

// The glyph of `code` as it should appear with its top-left at (left, top).
bool glyphPixel(unsigned char code, int col, int row) {
    // Each row is one byte with its leftmost pixel in the highest bit: column 0 tests 0x80, column
    // 2 tests 0x20 and column 7 tests 0x01.
    return detail::glyphRows(code)[row] & (0x80u >> col);
}

TEST(FontTest, EveryPrintableGlyphIsDrawnAndDistinct) {
    std::set<std::array<std::uint8_t, 8>> seen;
    // Code 32, the space, is left out because it must be blank; it is checked with the control
    // codes and those above 126 further down.
    for (int code = 33; code <= 126; ++code) {
        std::array<std::uint8_t, 8> rows{};
        for (int r = 0; r < 8; ++r)
            rows[r] = detail::glyphRows(code)[r];
        EXPECT_NE(rows, (std::array<std::uint8_t, 8>{})) << "'" << char(code) << "' has pixels";
        // insert reports false when the same eight rows are already in the set, which is how two
        // characters with one shape are found.
        EXPECT_TRUE(seen.insert(rows).second) << "'" << char(code) << "' looks like another glyph";
    }
    for (const int code : {0, 10, 31, 32, 127, 128, 200, 255})
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(detail::glyphRows(code)[r], 0) << "code " << code << " is blank";
}

// The mask 0x83 is 0x80, 0x02 and 0x01, that is columns 0, 6 and 7. Glyphs keep to columns 1 to 5,
// so neighbouring letters have three blank columns between them.
TEST(FontTest, GlyphsKeepColumnZeroAndSixSevenFree) {
    // The gap between letters set 8 pixels apart.
    for (int code = 32; code <= 126; ++code)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(detail::glyphRows(code)[r] & 0x83u, 0) << "'" << char(code) << "' row " << r;
}

TEST_F(TextTest, CellsAreEightPixelsApartFromTheTopLeft) {
    const std::string text = "CameraX:680";
    drawText(10.4f, 20.5f, text, white);  // rounds to (10, 21)
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Division rounds towards zero, so x = 3 also gives cell 0; the test x >= 10 is what
            // rules it out. For x = 27 the cell is 2 and the column 1.
            const int cell = (x - 10) / 8;
            const bool in = x >= 10 && y >= 21 && y < 29 && cell < int(text.size());
            const bool want = in && glyphPixel(text[cell], (x - 10) % 8, y - 21);
            ASSERT_EQ(at(x, y) == white, want) << "pixel (" << x << "," << y << ")";
        }
}

TEST_F(TextTest, OnlyGlyphPixelsAreSet) {
    // The disc reaches 30 pixels from (20, 4), well beyond the cell at x 16 to 23, y 0 to 7, so
    // every pixel the glyph leaves alone must still be red.
    drawCircle(20, 4, 30, red, 0, 0, 6.283186f, true);  // a red ground under the text
    drawText(16, 0, "A", white);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(at(16 + col, row), glyphPixel('A', col, row) ? white : red)
                << "cell pixel (" << col << "," << row << ")";
}

TEST_F(TextTest, ClippedAtEveryEdge) {
    struct Case {
        const char* name;
        float x, y;
    };
    // At x = -11 the first cell is wholly off the page and the second loses three columns. At x =
    // 630 the second cell keeps two columns, and at y = 476 four rows remain.
    const Case cases[] = {{"left and top", -11, -3},
                          {"right", 630, 100},
                          {"bottom", 300, 476},
                          {"far left", -1e9f, 0},
                          {"far below", 0, 1e9f},
                          {"infinite", -std::numeric_limits<float>::infinity(), 0},
                          {"NaN", std::numeric_limits<float>::quiet_NaN(), 0}};
    const std::string text = "WMW@#";
    for (const Case& c : cases) {
        // Without this, white pixels of the case before would count as this one's text.
        clearScreen();
        drawText(c.x, c.y, text, white);
        // Doubles keep the huge and infinite positions comparable where an int would overflow.
        // With infinity or NaN the range test below is false, so nothing is expected and no such
        // value is converted to int.
        const double left = std::round(double(c.x)), top = std::round(double(c.y));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const double dx = x - left, dy = y - top;
                const bool in = dx >= 0 && dx < 8.0 * text.size() && dy >= 0 && dy < 8;
                const bool want = in && glyphPixel(text[int(dx) / 8], int(dx) % 8, int(dy));
                ASSERT_EQ(at(x, y) == white, want) << c.name << ": pixel (" << x << "," << y << ")";
            }
    }
}

TEST_F(TextTest, OtherBytesAreBlankCells) {
    drawText(0, 0, std::string("\n\t\x7f\xc3\xa9 ", 6), white);
    EXPECT_TRUE(drawn().empty()) << "no glyphs outside printable ASCII";
    // The length is given because a string built from the bare literal would end at the NUL and
    // lose the A, which belongs in the second cell, from x = 8.
    drawText(0, 0, std::string("\0A", 2), white);
    EXPECT_EQ(at(8 + 2, 0), glyphPixel('A', 2, 0) ? white : backgroundColour)
        << "a NUL byte takes its cell like any other";
}

}  // namespace
}  // namespace facility::testing
