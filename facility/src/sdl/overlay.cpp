// The status over the desktop display: desktop::showStatus on the program's
// side; its layout and drawing on the display thread, for both presenters.
#include "sdl/overlay.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "facility/desktop.h"
#include "font.h"

namespace facility {
namespace sdl {
namespace {

constexpr int cell = 8;          // the font's cell, in font pixels
constexpr int rowsAScale = 480;  // output rows to each step of the scale

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The lines parted at blanks to at most `columns` characters; false when a
// word is longer than that.
bool wrapLines(const std::vector<std::string>& lines, int columns, std::vector<std::string>& out) {
    out.clear();
    for (const std::string& line : lines) {
        std::string current;
        std::size_t at = 0;
        while (at <= line.size()) {
            const std::size_t blank = std::min(line.find(' ', at), line.size());
            const std::string word = line.substr(at, blank - at);
            if (static_cast<int>(word.size()) > columns) return false;
            if (current.empty()) {
                current = word;
            } else if (static_cast<int>(current.size() + 1 + word.size()) <= columns) {
                current += ' ';
                current += word;
            } else {
                out.push_back(current);
                current = word;
            }
            at = blank + 1;
        }
        out.push_back(current);
    }
    return true;
}

int widest(const std::vector<std::string>& lines) {
    std::size_t most = 0;
    for (const std::string& line : lines)
        most = std::max(most, line.size());
    return static_cast<int>(most);
}

// The lines at `scale` in an area of the output from (x, y), `width` by
// `height`, as they are or parted at blanks; false when they do not fit.
bool fitIn(const std::vector<std::string>& lines, bool wrap, int scale, int x, int y, int width,
           int height, StatusLayout& layout) {
    const int margin = 4 * scale;
    const int pad = 2 * scale;
    const int columns = (width - 2 * margin - 2 * pad) / (cell * scale);
    const int rows = (height - 2 * margin - 2 * pad) / (cell * scale);
    if (columns <= 0 || rows <= 0) return false;
    std::vector<std::string> laid = lines;
    if (wrap && !wrapLines(lines, columns, laid)) return false;
    if (widest(laid) > columns || static_cast<int>(laid.size()) > rows) return false;
    layout.scale = scale;
    layout.lines = std::move(laid);
    layout.box = {x + margin, y + margin, widest(layout.lines) * cell * scale + 2 * pad,
                  static_cast<int>(layout.lines.size()) * cell * scale + 2 * pad};
    return true;
}

// Each run of glyph pixels in a row as one rectangle of the output.
void glyphRects(const StatusLayout& s, std::vector<SDL_Rect>& out) {
    out.clear();
    const int k = s.scale;
    const int pad = 2 * k;
    for (std::size_t line = 0; line < s.lines.size(); ++line) {
        const int top = s.box.y + pad + static_cast<int>(line) * cell * k;
        for (std::size_t c = 0; c < s.lines[line].size(); ++c) {
            const int left = s.box.x + pad + static_cast<int>(c) * cell * k;
            const std::uint8_t* rows =
                detail::glyphRows(static_cast<unsigned char>(s.lines[line][c]));
            for (int row = 0; row < cell; ++row) {
                for (int col = 0; col < cell;) {
                    if ((rows[row] & (0x80 >> col)) == 0) {
                        ++col;
                        continue;
                    }
                    int end = col;
                    while (end < cell && (rows[row] & (0x80 >> end)) != 0)
                        ++end;
                    out.push_back({left + col * k, top + row * k, (end - col) * k, k});
                    col = end;
                }
            }
        }
    }
}

// The status as the program last asked for it, laid out on an output of
// the given size with the picture at `view`.
const StatusLayout& wantedOn(StatusWanted& w, int outputWidth, int outputHeight,
                             const SDL_Rect& v) {
    Backend::Overlay& overlay = backend().overlay;
    std::lock_guard hold(overlay.mutex);
    if (w.version != overlay.version || w.width != outputWidth || w.height != outputHeight ||
        !SDL_RectEquals(&w.view, &v)) {
        w.version = overlay.version;
        w.width = outputWidth;
        w.height = outputHeight;
        w.view = v;
        w.layout = layOutStatus(overlay.text, outputWidth, outputHeight, v);
    }
    return w.layout;
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

Rect toRect(const SDL_Rect& r, int width, int height) {
    return {std::max(r.x, 0), std::max(r.y, 0), std::min(r.x + r.w, width) - 1,
            std::min(r.y + r.h, height) - 1};
}

}  // namespace

StatusLayout layOutStatus(std::string_view text, int outputWidth, int outputHeight,
                          const SDL_Rect& view) {
    StatusLayout layout;
    const std::vector<std::string> lines = splitLines(text);
    if (lines.empty() || outputWidth <= 0 || outputHeight <= 0) return layout;
    layout.shown = true;
    const int largest = std::max(1, outputHeight / rowsAScale);
    // Beside the picture, then above it; whole lines first.
    for (bool wrap : {false, true}) {
        for (int scale = largest; scale >= 1; --scale) {
            if (fitIn(lines, wrap, scale, 0, 0, view.x, outputHeight, layout) ||
                fitIn(lines, wrap, scale, 0, 0, outputWidth, view.y, layout)) {
                return layout;
            }
        }
    }
    layout.overPicture = true;
    for (bool wrap : {false, true}) {
        for (int scale = largest; scale >= 1; --scale) {
            if (fitIn(lines, wrap, scale, view.x, view.y, view.w, view.h, layout)) return layout;
        }
    }
    // A picture too small for it still shows what fits of it.
    layout.scale = 1;
    layout.lines = lines;
    layout.box = {view.x + 4, view.y + 4,
                  std::min(widest(lines) * cell + 4, std::max(view.w - 8, 0)),
                  std::min(static_cast<int>(lines.size()) * cell + 4, std::max(view.h - 8, 0))};
    return layout;
}

bool gpuStatusChanged(GpuPresenter& g) {
    return !(wantedOn(g.statusWanted, g.outputWidth, g.outputHeight, g.view) == g.statusDrawn);
}

void drawGpuStatus(Display& d) {
    GpuPresenter& g = d.gpu;
    g.statusDrawn = wantedOn(g.statusWanted, g.outputWidth, g.outputHeight, g.view);
    const StatusLayout& drawn = g.statusDrawn;
    if (!drawn.shown) return;
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderFillRect(g.renderer, &drawn.box);
    glyphRects(drawn, d.statusGlyphs);
    SDL_SetRenderDrawColor(g.renderer, 255, 255, 255, 255);
    SDL_RenderSetClipRect(g.renderer, &drawn.box);
    SDL_RenderFillRects(g.renderer, d.statusGlyphs.data(), static_cast<int>(d.statusGlyphs.size()));
    SDL_RenderSetClipRect(g.renderer, nullptr);
}

namespace {
// Whether the status on the surface was drawn on the surface as it is laid
// out now.
bool onSameSurface(const SurfacePresenter& p) {
    const SurfaceStatus& s = p.status;
    return p.surface == s.on && p.surfaceWidth == s.width && p.surfaceHeight == s.height &&
           SDL_RectEquals(&p.view, &s.view);
}
}  // namespace

bool surfaceStatusChanged(Display& d) {
    SurfacePresenter& p = d.surface;
    const StatusLayout& wanted = wantedOn(p.status.wanted, p.surfaceWidth, p.surfaceHeight, p.view);
    return !(wanted == p.status.shown) || (wanted.shown && !onSameSurface(p));
}

int drawSurfaceStatus(Display& d, Rect* updates, int count) {
    SurfacePresenter& p = d.surface;
    SurfaceStatus& status = p.status;
    SDL_Surface* surface = p.surface;
    const StatusLayout& wanted = wantedOn(status.wanted, p.surfaceWidth, p.surfaceHeight, p.view);
    // A surface laid out anew holds nothing of the status drawn before.
    if (!onSameSurface(p)) status.shown = StatusLayout{};
    status.on = surface;
    status.width = p.surfaceWidth;
    status.height = p.surfaceHeight;
    status.view = p.view;
    StatusLayout& shown = status.shown;
    if (wanted == shown && !wanted.overPicture && !d.needPresent) return count;
    if (count > maxChanges - 2) count = mergeRects(updates, count, maxChanges - 2, mergeSlack);
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const bool covered = wanted.shown && contains(wanted.box, shown.box);
    if (shown.shown && !covered) {
        if (shown.overPicture) {
            // The picture under it comes back with the next copy of the page.
            d.needWhole = true;
        } else {
            SDL_FillRect(surface, &shown.box, black);
            const Rect old = toRect(shown.box, p.surfaceWidth, p.surfaceHeight);
            if (old.x0 <= old.x1 && old.y0 <= old.y1) updates[count++] = old;
        }
    }
    if (wanted.shown) {
        SDL_FillRect(surface, &wanted.box, black);
        glyphRects(wanted, d.statusGlyphs);
        const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
        SDL_SetClipRect(surface, &wanted.box);
        for (const SDL_Rect& r : d.statusGlyphs)
            SDL_FillRect(surface, &r, white);
        SDL_SetClipRect(surface, nullptr);
        const Rect box = toRect(wanted.box, p.surfaceWidth, p.surfaceHeight);
        if (box.x0 <= box.x1 && box.y0 <= box.y1) updates[count++] = box;
    }
    shown = wanted;
    return count;
}

}  // namespace sdl

void desktop::showStatus(std::string_view text) {
    {
        sdl::Backend::Overlay& overlay = sdl::backend().overlay;
        std::lock_guard hold(overlay.mutex);
        if (overlay.text == text) return;
        overlay.text = std::string(text);
        ++overlay.version;
    }
    // A paused picture changes nothing else the display thread is told of.
    sdl::wakeDisplay();
}

}  // namespace facility
