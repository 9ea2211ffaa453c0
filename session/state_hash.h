// The checksum of a game state that a recording writes and a replay checks:
// 64-bit FNV-1a over the values the replay prints, in the order it prints
// them. It takes the same calls as replay::JsonWriter, so one state writer
// serves both and the checksum covers exactly the printed fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace session {

class StateHash {
  public:
    void beginObject() { byte(1); }
    void endObject() { byte(2); }
    void beginArray() { byte(3); }
    void endArray() { byte(4); }
    void key(std::string_view) {}  // the order of the values says which is which
    void integer(std::int64_t value) { bytes(static_cast<std::uint64_t>(value), 8); }
    void single(float value) {
        std::uint32_t bits;  // memcpy, since not every C++ library has std::bit_cast
        std::memcpy(&bits, &value, sizeof bits);
        bytes(bits, 4);
    }
    void boolean(bool value) { byte(value ? 5 : 6); }

    std::uint64_t value() const { return sum_; }

  private:
    void byte(std::uint8_t b) { sum_ = (sum_ ^ b) * 0x100000001b3u; }
    void bytes(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i)
            byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::uint64_t sum_ = 0xcbf29ce484222325u;
};

}  // namespace session
