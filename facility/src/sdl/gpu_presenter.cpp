// The GPU presenter: an SDL renderer with one streaming texture at the
// picture's size. Only the changed parts go up to the texture; the GPU
// scales it onto the window with nearest-neighbour pixels, aspect kept,
// black bars around.
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "sdl/backend.h"
#include "sdl/overlay.h"

namespace facility::sdl {
namespace {

bool contains(const char* text, const char* part) {
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// Whether the renderer draws on a GPU. SDL calls every OpenGL renderer
// accelerated, Mesa's software rasterisers too; these draw on the CPU, and
// there the window surface costs less. OpenGL names its rasteriser in the
// GL_RENDERER string: "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe",
// "Software Rasterizer" (swrast).
bool onRealGpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_ACCELERATED) == 0 || contains(info.name, "software")) {
        return false;
    }
    if (!contains(info.name, "opengl")) return true;  // opengl, opengles, opengles2
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned glRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr || SDL_GL_GetCurrentContext() == nullptr) return false;
    const char* name = reinterpret_cast<const char*>(getString(glRenderer));
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (contains(name, software)) return false;
    }
    return true;
}

// The texture over the view. A view pixel shows the texel under its centre,
// (x + 0.5) * width / view width texels in; where that falls exactly on a
// texel's edge the window surface takes the texel to the right (below),
// while a GPU's rounding may take either. Two such positions lie at least
// 1 / (2 * view width) texels apart, so moving the texture left (up) by half
// of that in texels, 1 / (4 * width) of a screen pixel, sends every edge to
// the right as on the surface and moves nothing else across one.
void drawView(Display& d) {
    GpuPresenter& g = d.gpu;
    const SDL_Rect& v = g.view;
    const SDL_FRect moved{float(v.x) - 1.0f / (4.0f * float(d.width)),
                          float(v.y) - 1.0f / (4.0f * float(d.height)), float(v.w), float(v.h)};
    SDL_RenderCopyF(g.renderer, g.texture, nullptr, &moved);
}

bool makeTexture(Display& d) {
    GpuPresenter& g = d.gpu;
    if (g.texture != nullptr) SDL_DestroyTexture(g.texture);
    g.texture = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  d.width, d.height);
    if (g.texture == nullptr) return false;
    SDL_SetTextureScaleMode(g.texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_NONE);
    d.needWhole = true;
    d.needPresent = true;
    return true;
}

}  // namespace

// A GPU that this process may draw on has a device node: a render node of
// the kernel's DRM, or the proprietary NVIDIA driver's own. Without one,
// asking OpenGL would only start a software rasteriser to find it out.
bool gpuMayBeThere() {
    bool found = access("/dev/nvidiactl", F_OK) == 0;
    if (DIR* dir = opendir("/dev/dri")) {
        while (const dirent* entry = readdir(dir))
            found = found || std::strncmp(entry->d_name, "renderD", 7) == 0;
        closedir(dir);
    }
    return found;
}

bool gpuStart(Display& d, bool anyRenderer) {
    GpuPresenter& g = d.gpu;
    g.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
    if (g.renderer == nullptr) return false;
    if (!anyRenderer && !onRealGpu(g.renderer)) {
        gpuStop(d);
        return false;
    }
    if (!makeTexture(d)) {
        gpuStop(d);
        return false;
    }
    g.outputWidth = g.outputHeight = 0;
    d.needWhole = true;
    d.needPresent = true;
    return gpuPrepare(d);
}

// Follows the window's size: a switch or a resize moves the view.
bool gpuPrepare(Display& d) {
    GpuPresenter& g = d.gpu;
    if (d.textureLost) {
        d.textureLost = false;
        if (!makeTexture(d)) return false;
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(g.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    if (w != g.outputWidth || h != g.outputHeight) {
        g.outputWidth = w;
        g.outputHeight = h;
        g.view = fitView(w, h, d.width, d.height);
        d.needPresent = true;
    }
    return true;
}

void gpuPresent(Display& d, const Changes& changes) {
    GpuPresenter& g = d.gpu;
    if (gpuStatusChanged(g)) d.needPresent = true;
    if (changes.count == 0 && !d.needPresent) return;
    // The picture copy holds the whole visible page, so merged uploads that
    // take in unchanged pixels still send the right ones.
    Rect uploads[maxChanges];
    for (int i = 0; i < changes.count; ++i)
        uploads[i] = changes.rects[i];
    const int count = mergeRects(uploads, changes.count, mostUploads, mergeSlack);
    for (int i = 0; i < count; ++i) {
        const Rect& r = uploads[i];
        const SDL_Rect area{r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1};
        SDL_UpdateTexture(g.texture, &area, d.picture.data() + std::size_t(r.y0) * d.width + r.x0,
                          d.width * 4);
    }
    // After a present the back buffer's content is undefined: draw it whole.
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    drawView(d);
    drawGpuStatus(d);
    SDL_RenderPresent(g.renderer);
    d.needPresent = false;
}

void gpuStop(Display& d) {
    GpuPresenter& g = d.gpu;
    if (g.texture != nullptr) SDL_DestroyTexture(g.texture);
    if (g.renderer != nullptr) SDL_DestroyRenderer(g.renderer);
    g = GpuPresenter{};
}

}  // namespace facility::sdl
