// Replays the arena game from a seed and a key script on the in-memory
// backend and writes its state as JSON Lines: line 0 after start-up, then
// one line after each frame's pacing, before its Escape poll.
//
//   arena_replay --frames N [--seed S] [--keys FILE|-] [--dump K:FILE.ppm]...
//
// The same program built with the locked camera is arena_lockcam_replay.
#include <cstdio>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>

#include "key_script.h"
#include "replay_common.h"
#include "world.h"

namespace {

void writeCamera(replay::JsonWriter& json, const char* name, arena::CameraUnit value) {
    json.key(name);
    if constexpr (arena::lockedCamera) {
        json.integer(value);
    } else {
        json.single(value);
    }
}

void writeTriples(replay::JsonWriter& json, const char* name, const arena::GameObject* objects,
                  int count) {
    json.key(name);
    json.beginArray();
    for (int i = 1; i <= count; ++i) {
        json.beginArray();
        json.single(objects[i].x);
        json.single(objects[i].y);
        json.integer(objects[i].kind);
        json.endArray();
    }
    json.endArray();
}

// The fields a craft and a shot share: position, heading and motion.
void writeMotion(replay::JsonWriter& json, const arena::GameObject& object) {
    json.key("x");
    json.single(object.x);
    json.key("y");
    json.single(object.y);
    json.key("angleDeg");
    json.integer(object.angleDeg);
    json.key("angle");
    json.single(object.angle);
    json.key("speed");
    json.single(object.speed);
    json.key("turnRate");
    json.single(object.turnRate);
}

void writeState(replay::JsonWriter& json, int frame) {
    using namespace arena;
    json.beginObject();
    json.key("frame");
    json.integer(frame);
    json.key("mainX");
    json.single(mainX);
    json.key("mainY");
    json.single(mainY);
    json.key("mainAngleDeg");
    json.integer(mainAngleDeg);
    json.key("mainAngle");
    json.single(mainAngle);
    json.key("mainFireDelay");
    json.integer(mainFireDelay);
    writeCamera(json, "CameraX", CameraX);
    writeCamera(json, "CameraY", CameraY);
    if constexpr (!lockedCamera) {
        json.key("camera_xinertia");
        json.single(camera_xinertia);
        json.key("camera_yinertia");
        json.single(camera_yinertia);
    }
    json.key("aiEnabled");
    json.integer(aiEnabled);
    json.key("workPage");
    json.integer(workPage);
    json.key("frameSleepMs");
    json.integer(frameSleepMs);
    json.key("targetX");
    json.integer(targetX);
    json.key("targetY");
    json.integer(targetY);
    json.key("turnSign");
    json.integer(turnSign);
    json.key("targetBearing");
    json.single(targetBearing);
    json.key("targetAngleDeg");
    json.integer(targetAngleDeg);

    json.key("enemies");
    json.beginArray();
    for (int i = 1; i <= enemyCount; ++i) {
        const GameObject& e = enemies[i];
        json.beginObject();
        writeMotion(json, e);
        json.key("alive");
        json.integer(e.alive);
        json.key("behaviour");
        json.integer(e.behaviour);
        json.key("aiState");
        json.integer(e.aiState);
        json.key("fireDelay");
        json.integer(e.fireDelay);
        json.endObject();
    }
    json.endArray();

    json.key("shots");
    json.beginArray();
    for (int i = 1; i <= shotCount; ++i) {
        const GameObject& s = shots[i];
        json.beginObject();
        writeMotion(json, s);
        json.key("life");
        json.integer(s.life);
        json.key("kind");
        json.integer(s.kind);
        json.endObject();
    }
    json.endArray();

    if (frame == 0) {
        writeTriples(json, "stars", stars, starCount);
        writeTriples(json, "planets", planets, planetCount);
    }
    json.endObject();
}

// Loads the key script named by --keys ("-": standard input), if any.
bool loadKeys(const replay::Options& options, replay::KeyScript& keys, std::string& error) {
    const std::string* path = nullptr;
    for (const auto& [name, value] : options.extras) {
        if (name != "--keys") continue;
        if (path != nullptr) {
            error = "--keys given twice";
            return false;
        }
        path = &value;
    }
    if (path == nullptr) return true;
    if (path->empty()) {
        error = "--keys wants a file name or -";
        return false;
    }
    if (*path == "-") return keys.read(stdin, "standard input", error);
    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read the key script '" + *path + "'";
        return false;
    }
    const bool ok = keys.read(file, *path, error);
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    replay::KeyScript keys;
    if (!replay::parseOptions(argc, argv, {"--keys"}, options, error) ||
        !loadKeys(options, keys, error) || !replay::dumpsWritable(options, error)) {
        return replay::reject(argv[0], error);
    }

    facility::memory::reset();
    if (options.haveSeed) {
        arena::startUp(options.seed);
    } else {
        arena::startUp();  // seeded from the virtual clock, 0.0
    }

    replay::JsonWriter json;
    writeState(json, 0);
    json.writeLine(stdout);

    for (int frame = 1; frame <= options.frames; ++frame) {
        facility::memory::releaseKeys();
        for (int code : keys.nextFrame())
            facility::memory::setKey(code, true);

        arena::frameWork();
        for (const replay::Dump& dump : options.dumps) {
            if (dump.frame != frame) continue;
            // The page this frame drew; workPage has already moved on.
            const int drawn = arena::workPage ^ 1;
            if (!replay::writePpm(dump.path, facility::memory::pagePixels(drawn),
                                  facility::screenWidth(), facility::screenHeight(), error)) {
                std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
                return 1;
            }
        }
        arena::pace();

        writeState(json, frame);
        json.writeLine(stdout);
        if (arena::escapeHeld()) break;
    }
    return 0;
}
