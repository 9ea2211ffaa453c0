// The surface presenter: the CPU writes the changed parts of the picture
// into the window surface, straight from the page when it fits unscaled,
// else scaled block by block from the picture copy, and the window is told
// of them in merged rectangles (on Wayland a surface of the presenter's own,
// shown through a texture).
#include "sdl/backend.h"
#include "sdl/overlay.h"

namespace facility::sdl {
namespace {

// SDL's Wayland driver has no window surface of its own: it makes one up
// from a texture at the window's size in the compositor's units, which a
// compositor scaling its output then scales again. The presenter does the
// same at the window's size in pixels, so that each picture pixel lands on
// whole output pixels.
bool ownSurface() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0;
}

bool isNative(const SDL_Surface* surface) {
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

// The surface to write in now: the window's, or the presenter's own at the
// renderer's output size with a texture of that size, made anew when the
// size changed or the renderer's device was reset.
SDL_Surface* currentSurface(Display& d) {
    SurfacePresenter& p = d.surface;
    if (p.renderer == nullptr) return SDL_GetWindowSurface(d.window);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    if (p.own == nullptr || p.own->w != w || p.own->h != h || d.textureLost) {
        d.textureLost = false;
        if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
        if (p.own != nullptr) SDL_FreeSurface(p.own);
        p.own = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, w, h);
        if (p.texture != nullptr) SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_NONE);
    }
    return p.texture != nullptr ? p.own : nullptr;
}

// Takes the surface as it is now (after a resize or a switch between full
// screen and the window) and works out how the picture lands on it.
bool layOut(Display& d) {
    SurfacePresenter& p = d.surface;
    SDL_Surface* surface = currentSurface(d);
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
    if (p.renderer != nullptr) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(p.renderer, &w, &h);
        return d.textureLost || w != p.surfaceWidth || h != p.surfaceHeight;
    }
    const SDL_Surface* now = SDL_GetWindowSurface(d.window);
    return now != p.surface ||
           (now != nullptr && (now->w != p.surfaceWidth || now->h != p.surfaceHeight));
}

// Sends the updated parts of the own surface up to its texture and shows
// it whole: after a present the renderer's back buffer is undefined.
void showOwnSurface(Display& d, Rect* updates, int count) {
    SurfacePresenter& p = d.surface;
    if (d.needPresent) {
        updates[0] = {0, 0, p.surfaceWidth - 1, p.surfaceHeight - 1};
        count = 1;
    } else if (count == 0) {
        return;
    }
    // The own surface holds the whole view, so merged uploads that take in
    // unchanged pixels still send the right ones.
    count = mergeRects(updates, count, mostUploads, mergeSlack);
    const auto* pixels = static_cast<const unsigned char*>(p.own->pixels);
    for (int i = 0; i < count; ++i) {
        const Rect& r = updates[i];
        const SDL_Rect area{r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
        SDL_UpdateTexture(p.texture, &area,
                          pixels + std::size_t(r.y0) * p.own->pitch + std::size_t(r.x0) * 4,
                          p.own->pitch);
    }
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
    d.needPresent = false;
}

}  // namespace

Uint32 surfaceWindowFlags() {
    return ownSurface() ? SDL_WINDOW_OPENGL : 0;
}

bool surfaceStart(Display& d) {
    if (ownSurface()) {
        d.surface.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
        if (d.surface.renderer == nullptr) return false;
    }
    return layOut(d);
}

bool surfacePrepare(Display& d) {
    if (!d.surfaceStale && !surfaceChanged(d)) return true;
    d.surfaceStale = false;
    return layOut(d);
}

void surfacePresent(Display& d, const Changes& changes) {
    SurfacePresenter& p = d.surface;
    if (changes.count == 0 && !d.needPresent && !surfaceStatusChanged(d)) return;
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
    count = drawSurfaceStatus(d, updates, count);
    if (p.renderer != nullptr) {
        showOwnSurface(d, updates, count);
        return;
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
    SurfacePresenter& p = d.surface;
    if (p.pictureSurface != nullptr) SDL_FreeSurface(p.pictureSurface);
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
    if (p.own != nullptr) SDL_FreeSurface(p.own);
    p = SurfacePresenter{};
}

}  // namespace facility::sdl
