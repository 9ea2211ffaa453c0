// The arena game's state as the replay prints it, field by field in a fixed
// order, to any writer with replay::JsonWriter's calls: the JSON Lines of
// the replay programs, and the checksum that a recording writes and a
// replay checks (session::StateHash), so both cover the same fields.
#pragma once

#include <type_traits>

#include "state_hash.h"
#include "world.h"

namespace arena_state {

template <class Writer>
void writeCamera(Writer& w, const char* name, arena::CameraUnit value) {
    w.key(name);
    if constexpr (arena::lockedCamera) {
        w.integer(value);
    } else {
        w.single(value);
    }
}

template <class Writer>
void writeTriples(Writer& w, const char* name, const arena::GameObject* objects, int count) {
    w.key(name);
    w.beginArray();
    for (int i = 1; i <= count; ++i) {
        w.beginArray();
        w.single(objects[i].x);
        w.single(objects[i].y);
        w.integer(objects[i].kind);
        w.endArray();
    }
    w.endArray();
}

// The fields a craft and a shot share: position, heading and motion.
template <class Writer>
void writeMotion(Writer& w, const arena::GameObject& object) {
    w.key("x");
    w.single(object.x);
    w.key("y");
    w.single(object.y);
    w.key("angleDeg");
    w.integer(object.angleDeg);
    w.key("angle");
    w.single(object.angle);
    w.key("speed");
    w.single(object.speed);
    w.key("turnRate");
    w.single(object.turnRate);
}

// The state after frame `frame` (0: after start-up, which alone carries the
// stars and planets: they never change).
template <class Writer>
void writeState(Writer& w, int frame) {
    using namespace arena;
    w.beginObject();
    w.key("frame");
    w.integer(frame);
    w.key("mainX");
    w.single(mainX);
    w.key("mainY");
    w.single(mainY);
    w.key("mainAngleDeg");
    w.integer(mainAngleDeg);
    w.key("mainAngle");
    w.single(mainAngle);
    w.key("mainFireDelay");
    w.integer(mainFireDelay);
    writeCamera(w, "CameraX", CameraX);
    writeCamera(w, "CameraY", CameraY);
    if constexpr (!lockedCamera) {
        w.key("camera_xinertia");
        w.single(camera_xinertia);
        w.key("camera_yinertia");
        w.single(camera_yinertia);
    }
    w.key("aiEnabled");
    w.integer(aiEnabled);
    w.key("workPage");
    w.integer(workPage);
    // The sleep comes from the wall clock in the game and from the virtual
    // clock in a replay, so a checksum that both must agree on leaves it out.
    if constexpr (!std::is_same_v<Writer, session::StateHash>) {
        w.key("frameSleepMs");
        w.integer(frameSleepMs);
    }
    w.key("targetX");
    w.integer(targetX);
    w.key("targetY");
    w.integer(targetY);
    w.key("turnSign");
    w.integer(turnSign);
    w.key("targetBearing");
    w.single(targetBearing);
    w.key("targetAngleDeg");
    w.integer(targetAngleDeg);

    w.key("enemies");
    w.beginArray();
    for (int i = 1; i <= enemyCount; ++i) {
        const GameObject& e = enemies[i];
        w.beginObject();
        writeMotion(w, e);
        w.key("alive");
        w.integer(e.alive);
        w.key("behaviour");
        w.integer(e.behaviour);
        w.key("aiState");
        w.integer(e.aiState);
        w.key("fireDelay");
        w.integer(e.fireDelay);
        w.endObject();
    }
    w.endArray();

    w.key("shots");
    w.beginArray();
    for (int i = 1; i <= shotCount; ++i) {
        const GameObject& s = shots[i];
        w.beginObject();
        writeMotion(w, s);
        w.key("life");
        w.integer(s.life);
        w.key("kind");
        w.integer(s.kind);
        w.endObject();
    }
    w.endArray();

    if (frame == 0) {
        writeTriples(w, "stars", stars, starCount);
        writeTriples(w, "planets", planets, planetCount);
    }
    w.endObject();
}

// The checksum of the state after frame `frame`.
inline std::uint64_t stateSum(int frame) {
    session::StateHash hash;
    writeState(hash, frame);
    return hash.value();
}

}  // namespace arena_state
