// The surface presenter: the CPU writes the changed parts of the picture
// into the window surface, straight from the page when it fits unscaled,
// else scaled block by block from the picture copy, and the window is told
// of them in merged rectangles.
#include "sdl/backend.h"

namespace facility::sdl {
namespace {

bool isNative(const SDL_Surface* surface) {
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

// Takes the window surface as it is now (after a resize or a switch between
// full screen and the window) and works out how the picture lands on it.
bool layOut(Display& d) {
    SurfacePresenter& p = d.surface;
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (surface == nullptr) return false;
    p.surface = surface;
    p.surfaceWidth = surface->w;
    p.surfaceHeight = surface->h;
    p.view = fitView(surface->w, surface->h, d.width, d.height);
    p.native = isNative(surface);
    p.direct =
        p.native && p.view.w == d.width && p.view.h == d.height && p.view.x == 0 && p.view.y == 0;
    if (!p.direct) {
        p.columns.fit(d.width, p.view.w);
        p.rows.fit(d.height, p.view.h);
        if (!p.native && p.pictureSurface == nullptr) {
            p.pictureSurface = SDL_CreateRGBSurfaceWithFormatFrom(
                nullptr, d.width, d.height, 32, d.width * 4, SDL_PIXELFORMAT_RGB888);
        }
        if (p.pictureSurface != nullptr) p.pictureSurface->pixels = d.picture.data();
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    d.needWhole = true;
    d.needPresent = true;
    return true;
}

bool surfaceChanged(const Display& d) {
    const SurfacePresenter& p = d.surface;
    const SDL_Surface* now = SDL_GetWindowSurface(d.window);
    return now != p.surface ||
           (now != nullptr && (now->w != p.surfaceWidth || now->h != p.surfaceHeight));
}

}  // namespace

bool surfaceStart(Display& d) {
    return layOut(d);
}

bool surfacePrepare(Display& d) {
    if (!d.surfaceStale && !surfaceChanged(d)) return true;
    d.surfaceStale = false;
    return layOut(d);
}

void surfacePresent(Display& d, const Changes& changes) {
    SurfacePresenter& p = d.surface;
    if (changes.count == 0 && !d.needPresent) return;
    Rect updates[maxChanges];
    int count = 0;
    if (p.direct) {  // copied in already
        for (int i = 0; i < changes.count; ++i)
            updates[count++] = changes.rects[i];
    } else if (p.native) {
        auto* origin =
            reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(p.surface->pixels) +
                                             std::size_t(p.view.y) * p.surface->pitch) +
            p.view.x;
        for (int i = 0; i < changes.count; ++i) {
            const Rect r = scaleRect(d.picture.data(), d.width, p.columns, p.rows, changes.rects[i],
                                     origin, p.surface->pitch);
            if (r.x0 > r.x1) continue;
            updates[count++] = {r.x0 + p.view.x, r.y0 + p.view.y, r.x1 + p.view.x, r.y1 + p.view.y};
        }
    } else if (changes.count > 0 && p.pictureSurface != nullptr) {
        // Rare surface formats: SDL converts, the whole picture at once.
        SDL_BlitScaled(p.pictureSurface, nullptr, p.surface, &p.view);
        updates[count++] = {p.view.x, p.view.y, p.view.x + p.view.w - 1, p.view.y + p.view.h - 1};
    }
    if (d.needPresent) {
        SDL_UpdateWindowSurface(d.window);
        d.needPresent = false;
        return;
    }
    // Each is a request to the X server, which costs it little beside the
    // pixels; the changes were merged with their neighbours already.
    if (count == 0) return;
    SDL_Rect rects[maxChanges];
    for (int i = 0; i < count; ++i) {
        const Rect& r = updates[i];
        rects[i] = {r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
    }
    SDL_UpdateWindowSurfaceRects(d.window, rects, count);
}

void surfaceStop(Display& d) {
    if (d.surface.pictureSurface != nullptr) SDL_FreeSurface(d.surface.pictureSurface);
    d.surface = SurfacePresenter{};
}

}  // namespace facility::sdl
