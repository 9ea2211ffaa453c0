// A started game on the in-memory backend, and small helpers to arrange and
// read its state. Every test starts from the program-start zero fill.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/testing.h>

#include "arena_testing.h"
#include "frame.h"
#include "world.h"

namespace arena_test {

inline constexpr int screenW = arena::viewWidth;
inline constexpr int screenH = arena::viewHeight;

inline std::uint32_t pagePixel(int page, int x, int y) {
    return facility::memory::pagePixels(page)[y * screenW + x];
}

class ArenaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        facility::memory::reset();
        arena::zeroState();
        arena::startUp(1.0);
    }
    void TearDown() override { facility::memory::reset(); }

    // Exactly these keys held, every other key up: on the keyboard, which a
    // whole frame reads, and in the frame's record, which a step called on
    // its own polls.
    template <class Codes = std::initializer_list<int>>
    static void hold(const Codes& codes) {
        facility::memory::releaseKeys();
        arena::frameKeys = {};
        for (int code : codes) {
            facility::memory::setKey(code, true);
            arena::frameKeys.set(code);
        }
    }

    // Every craft out of play and far away, so a test can place its own.
    static void clearEnemies() {
        for (int i = 1; i <= arena::enemyCount; ++i) {
            arena::enemies[i] = arena::GameObject{};
            arena::enemies[i].x = 1900.0f;
            arena::enemies[i].y = 1900.0f;
            arena::enemies[i].behaviour = 2;
            arena::enemies[i].aiState = 1;
        }
    }

    static arena::GameObject& liveCraft(int slot, float x, float y) {
        arena::GameObject& e = arena::enemies[slot];
        e.x = x;
        e.y = y;
        e.alive = 1;
        e.speed = 1.0f;
        e.turnRate = 2.0f;
        return e;
    }

    // A shot that stays where it is put (speed 0) for a few frames.
    static arena::GameObject& restingShot(int slot, int kind, float x, float y) {
        arena::GameObject& s = arena::shots[slot];
        s = arena::GameObject{};
        s.x = x;
        s.y = y;
        s.kind = kind;
        s.life = 10;
        s.turnRate = 4.0f;
        return s;
    }

    static int liveShots(int kind) {
        int count = 0;
        for (int i = 1; i <= arena::shotCount; ++i) {
            if (arena::shots[i].life > 0 && arena::shots[i].kind == kind) ++count;
        }
        return count;
    }

    static void setCamera(int x, int y) {
        arena::CameraX = static_cast<arena::CameraUnit>(x);
        arena::CameraY = static_cast<arena::CameraUnit>(y);
    }

    // The work page the procedures draw on, cleared.
    static void clearWorkPage() { facility::clearScreen(); }
    static std::uint32_t workPixel(int x, int y) {
        return facility::memory::pagePixels(facility::memory::workPage())[y * screenW + x];
    }
};

}  // namespace arena_test
