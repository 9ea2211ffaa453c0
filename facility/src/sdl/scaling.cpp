// Nearest-neighbour scaling, block by block.
#include "sdl/scaling.h"

#include <cstring>

#include "pixels.h"

namespace facility::sdl {

void Axis::fit(int sourcePixels, int viewPixels) {
    source = sourcePixels;
    view = viewPixels;
    start.resize(static_cast<std::size_t>(source) + 1);
    // The first view pixel v with (2v + 1) * source >= 2 * view * i.
    const long n = source, twoV = 2L * view;
    for (long i = 0; i <= n; ++i) {
        const long num = twoV * i - n;
        start[i] = num <= 0 ? 0 : static_cast<int>((num + 2 * n - 1) / (2 * n));
    }
}

namespace {

// Blocks of a growing scale are q or q + 1 pixels wide (q = V / n for V view
// pixels over n source pixels). The width of each block follows from the
// one before: block i ends at the rounded-up (2V(i + 1) - n) / 2n, which
// grows by q or q + 1 as the remainder says, so no table is read on the way.
// Each block is stored as q + 1 pixels, the last one overwritten by the next
// block, which keeps the stores a fixed run; the row's last block is exact.
template <int q>
void growRow(const std::uint32_t* from, int x0, int x1, const Axis& columns, std::uint32_t* to) {
    const long n = columns.source, twoV = 2L * columns.view, d = 2 * n, r = twoV % d;
    int x = columns.start[x0];
    const long num = twoV * (x0 + 1) - n;  // positive when growing
    long end = columns.start[x0 + 1];      // num / d rounded up
    long rem = end * d - num;
    for (int sx = x0; sx < x1; ++sx) {
        const std::uint32_t v = from[sx];
        for (int i = 0; i <= q; ++i)
            to[x + i] = v;
        x = static_cast<int>(end);
        const bool wider = r > rem;
        end += wider ? q + 1 : q;
        rem += wider ? d - r : -r;
    }
    for (const std::uint32_t v = from[x1]; x < end; ++x)
        to[x] = v;
}

// Any other growing scale: the same walk, with a loop for each block.
void growRowAnyWidth(const std::uint32_t* from, int x0, int x1, const Axis& columns,
                     std::uint32_t* to) {
    const long n = columns.source, twoV = 2L * columns.view, d = 2 * n;
    const long q = twoV / d, r = twoV % d;
    int x = columns.start[x0];
    const long num = twoV * (x0 + 1) - n;
    long end = columns.start[x0 + 1];
    long rem = end * d - num;
    for (int sx = x0; sx <= x1; ++sx) {
        const std::uint32_t v = from[sx];
        for (; x < end; ++x)
            to[x] = v;
        const bool wider = r > rem;
        end += wider ? q + 1 : q;
        rem += wider ? d - r : -r;
    }
}

// One row of source pixels x0..x1 onto the view row `to`.
void scaleRow(const std::uint32_t* from, int x0, int x1, const Axis& columns, std::uint32_t* to) {
    if (columns.view == columns.source) {
        std::memcpy(to + columns.start[x0], from + x0, std::size_t(x1 - x0 + 1) * sizeof *to);
        return;
    }
    if (columns.view < columns.source) {  // shrinking: blocks of 0 or 1
        int x = columns.start[x0];
        for (int sx = x0; sx <= x1; ++sx) {
            const int end = columns.start[sx + 1];
            for (; x < end; ++x)
                to[x] = from[sx];
        }
        return;
    }
    switch (columns.view / columns.source) {
        case 1:
            return growRow<1>(from, x0, x1, columns, to);
        case 2:
            return growRow<2>(from, x0, x1, columns, to);
        case 3:
            return growRow<3>(from, x0, x1, columns, to);
        case 4:
            return growRow<4>(from, x0, x1, columns, to);
        case 5:
            return growRow<5>(from, x0, x1, columns, to);
        case 6:
            return growRow<6>(from, x0, x1, columns, to);
        default:
            return growRowAnyWidth(from, x0, x1, columns, to);
    }
}

}  // namespace

detail::Rect scaleRect(const std::uint32_t* picture, int width, const Axis& columns,
                       const Axis& rows, const detail::Rect& r, std::uint32_t* view, int pitch) {
    const int vx0 = columns.start[r.x0], vx1 = columns.start[r.x1 + 1] - 1;
    const int vy0 = rows.start[r.y0], vy1 = rows.start[r.y1 + 1] - 1;
    if (vx0 > vx1 || vy0 > vy1) return {0, 0, -1, -1};
    const std::size_t spanPixels = std::size_t(vx1 - vx0 + 1);
    auto* base = reinterpret_cast<unsigned char*>(view);
    for (int sy = r.y0; sy <= r.y1; ++sy) {
        const int y0 = rows.start[sy], y1 = rows.start[sy + 1];
        if (y0 == y1) continue;
        auto* first = reinterpret_cast<std::uint32_t*>(base + std::size_t(y0) * pitch);
        scaleRow(picture + std::size_t(sy) * width, r.x0, r.x1, columns, first);
        for (int y = y0 + 1; y < y1; ++y)
            detail::copyPixels(
                reinterpret_cast<std::uint32_t*>(base + std::size_t(y) * pitch) + vx0, first + vx0,
                spanPixels);
    }
    return {vx0, vy0, vx1, vy1};
}

}  // namespace facility::sdl
