// Replays the fountain on the in-memory backend: start-up (seeded with --seed
// or the virtual clock), then --frames frames with no key held, one JSON line
// per state. See the usage line below.
#include <facility/facility.h>
#include <facility/memory.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fountain.h"
#include "replay_common.h"

namespace {

constexpr const char* usage =
    "usage: fountain_replay --frames N [--seed S] [--particles-at K]... [--dump K:FILE.ppm]...";

void writeState(replay::JsonWriter& json, int frame, const fountain::Emitter& e,
                bool withParticles) {
    json.beginObject();
    json.key("frame");
    json.integer(frame);
    json.key("x");
    json.integer(e.x);
    json.key("y");
    json.integer(e.y);
    json.key("z");
    json.integer(e.z);
    json.key("capacity");
    json.integer(e.capacity);
    json.key("released");
    json.integer(e.released);
    json.key("rate");
    json.integer(e.rate);
    json.key("lifetime");
    json.integer(e.lifetime);
    json.key("mode");
    json.integer(e.mode);
    json.key("expired");
    json.integer(e.expired);
    json.key("flags");
    json.integer(e.flags);
    if (withParticles) {
        json.key("particles");
        json.beginArray();
        for (int i = 0; i < e.released; ++i) {
            const fountain::Particle& p = e.particles[i];
            json.beginArray();
            json.single(p.x);
            json.single(p.y);
            json.single(p.z);
            json.single(p.vx);
            json.single(p.vy);
            json.single(p.vz);
            json.integer(p.life);
            json.integer(p.live);
            json.endArray();
        }
        json.endArray();
    }
    json.endObject();
    json.writeLine(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = "fountain_replay";
    replay::Options options;
    std::string error;
    if (!replay::parseOptions(argc, argv, {"--particles-at"}, options, error) ||
        !replay::dumpsWritable(options, error)) {
        return replay::reject(program, error + "; " + usage);
    }
    std::vector<int> particlesAt;
    for (const auto& [name, value] : options.extras) {
        std::int32_t frame = 0;
        if (!replay::parseInt(value, frame) || frame < 0 || frame > options.frames) {
            return replay::reject(program, "--particles-at wants a frame in 0.." +
                                               std::to_string(options.frames) + ", not '" + value +
                                               "'");
        }
        particlesAt.push_back(frame);
    }
    auto wanted = [&](int frame) {
        return std::find(particlesAt.begin(), particlesAt.end(), frame) != particlesAt.end();
    };

    facility::memory::reset();
    // Static like the program's own emitter: its array lives until exit.
    static fountain::Emitter emitter;
    std::optional<double> seed;
    if (options.haveSeed) seed = options.seed;
    if (fountain::startUp(emitter, seed) != fountain::StartUp::ok) {
        std::fprintf(stderr, "%s: start-up failed\n", program);
        return 1;
    }

    replay::JsonWriter json;
    writeState(json, 0, emitter, wanted(0));
    for (int frame = 1; frame <= options.frames; ++frame) {
        fountain::runFrame(emitter);
        writeState(json, frame, emitter, wanted(frame));
        for (const replay::Dump& dump : options.dumps) {
            if (dump.frame != frame) continue;
            const int page = facility::memory::visiblePage();
            if (!replay::writePpm(dump.path, facility::memory::pagePixels(page),
                                  facility::screenWidth(), facility::screenHeight(), error)) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s: %s\n", program, error.c_str());
                return 1;
            }
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
