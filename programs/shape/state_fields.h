// A program's state as one struct and one list of its fields, for a program
// of its own: the list gives the state's JSON line and checksum (writeState)
// and the player's kept states (save, restore), so that a field added to
// the list is printed, checked and kept alike, and one left out is none of
// these.
//
//   struct State { std::int32_t x = 0; std::array<std::int32_t, 4> seen{}; };
//   inline State state;
//   inline constexpr auto fields =
//       std::tuple{programs::field("x", &State::x), programs::field("seen", &State::seen)};
//   struct MyProgram : programs::StateFields<state, fields> { ... };
//
// A field is a whole number, a float, a bool, or an array (any range) of
// them; a state line is {"frame":N,"x":...,"seen":[...]}.
#pragma once

#include <cstddef>
#include <ranges>
#include <tuple>
#include <type_traits>

namespace programs {

template <class S, class T>
struct Field {
    const char* name;
    T S::*member;
};

template <class S, class T>
constexpr Field<S, T> field(const char* name, T S::*member) {
    return {name, member};
}

// One field's value, as the writers (replay::JsonWriter, session::StateHash)
// take it.
template <class Writer, class T>
void writeValue(Writer& w, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_same_v<T, float>) {
        w.single(value);
    } else if constexpr (std::is_integral_v<T>) {
        w.integer(value);
    } else {
        static_assert(std::ranges::range<T>,
                      "a state field is a whole number, a float, a bool or an array of them");
        w.beginArray();
        for (const auto& item : value)
            writeValue(w, item);
        w.endArray();
    }
}

// One field's value from a state into another, arrays as their items.
template <class T>
void copyValue(T& to, const T& from) {
    if constexpr (std::is_array_v<T>) {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            copyValue(to[i], from[i]);
    } else {
        to = from;
    }
}

// writeState, State, save and restore of the shape (program.h) from
// `state` and its list of fields.
template <auto& state, auto& fields>
struct StateFields {
    using State = std::remove_cvref_t<decltype(state)>;

    template <class Writer>
    static void writeState(Writer& w, int frame) {
        w.beginObject();
        w.key("frame");
        w.integer(frame);
        std::apply(
            [&](const auto&... f) { ((w.key(f.name), writeValue(w, state.*f.member)), ...); },
            fields);
        w.endObject();
    }
    static void save(State& kept) { copyFields(kept, state); }
    static void restore(const State& kept) { copyFields(state, kept); }

  private:
    static void copyFields(State& to, const State& from) {
        std::apply([&](const auto&... f) { (copyValue(to.*f.member, from.*f.member), ...); },
                   fields);
    }
};

}  // namespace programs
