#!/usr/bin/env bash
# The example program against the installed library, as a user builds it.
#
#   example_test.sh build BUILD_DIR WORK EXAMPLE LIBDIR VERSION CXX
#       installs the build's library (its Development component) into
#       WORK/prefix, builds EXAMPLE out of tree through find_package
#       (WORK/cmake) and through pkg-config (WORK/make), and runs both
#       builds' check on pages in memory, their command line and their
#       replay (a key script, a dump, a session recorded on pages in memory
#       by WORK/recorder with every check agreeing, one altered check
#       refused, a clip); and builds and runs a program on the session
#       layer (WORK/layer)
#   example_test.sh window WORK
#       the find_package build under an X server of its own (Xvfb): its
#       window opens, the right arrow moves the square leaving its trail,
#       F12 saves the picture, F9 the session, which replays, and Escape
#       ends it with status 0; then the recorded session watched
#       (square_replay --watch) to its end, and ended by Escape
set -euo pipefail

fail() {
  echo "example_test: $*" >&2
  exit 1
}

# Runs a command that must succeed, showing its output only if it fails.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" >&2
    fail "failed: $*"
  fi
}

# The command line of one build of the example: --version names the
# library's version, --help is the usage on standard output, an unknown
# argument is refused with status 2 and the usage on standard error, and a
# screen that cannot open is said.
check_command_line() {
  local square=$1 version=$2 out status
  out=$("$square" --version) || fail "$square --version failed"
  [ "$out" = "square $version" ] || fail "$square --version printed '$out'"
  out=$("$square" --help) || fail "$square --help failed"
  [[ $out == "usage: square [--window] [--record FILE]"* ]] || fail "$square --help printed '$out'"
  out=$("${square}_replay" --version) || fail "${square}_replay --version failed"
  [ "$out" = "square_replay $version" ] || fail "${square}_replay --version printed '$out'"
  out=$("${square}_replay" --help) || fail "${square}_replay --help failed"
  [[ $out == "usage: square_replay --frames N "* && $out == *"--gif FILE"*"--watch"* ]] ||
    fail "${square}_replay --help printed '$out'"
  status=0
  out=$("$square" --no-such-option 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 2 ] || fail "$square --no-such-option exited $status, not 2"
  [[ $out == "square: unknown argument '--no-such-option'"* ]] ||
    fail "$square --no-such-option said '$out'"
  # With no display to open, one line that names it and status 1.
  status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$square" --window 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$square without a display exited $status, not 1"
  [[ $out == "square: cannot open a 320x240 screen"* ]] || fail "$square without a display said '$out'"
}

# The session and program layer as installed: its headers by their plain
# names, the games' own state writers left behind, and a program through
# facility::session (on facility::sdl) and a replay's pieces through
# facility::replay (on facility::memory) that build and run.
check_session_layer() {
  local prefix=$1 libdir=$2 cxx=$3 dir=$4 out
  local headers=$prefix/include/facility/session
  for name in program.h live_loop.h run_recorder.h program_replay.h replay_run.h player.h; do
    [ -f "$headers/$name" ] || fail "the session layer's $name is not installed"
  done
  for name in arena_state.h fountain_state.h; do
    [ ! -e "$headers/$name" ] || fail "the game's own $name is installed"
  done
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(layer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(facility 1 REQUIRED)
add_executable(live live.cpp)
target_link_libraries(live PRIVATE facility::session facility::sdl)
add_executable(replayer replayer.cpp)
target_link_libraries(replayer PRIVATE facility::replay)
CMAKE
  cat >"$dir/live.cpp" <<'CPP'
#include "live_loop.h"
static_assert(!programs::GameProgram<int>, "an int is no program");
constexpr programs::Program about = {"live", "Nothing at all.", "320x240", "No keys."};
int main(int argc, char** argv) {
    return programs::runProgram(argc, argv, about, [](const programs::Options& options) {
        session::RunRecorder recorder;
        return recorder.open(about.name, options.record, false) ? 0 : 1;
    });
}
CPP
  cat >"$dir/replayer.cpp" <<'CPP'
#include <cstdio>
#include "program_replay.h"
int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    if (!replay::parseOptions(argc, argv, {}, options, error)) {
        std::fprintf(stderr, "replayer: %s\n", error.c_str());
        return 2;
    }
    std::printf("%d\n", options.frames);
    return 0;
}
CPP
  quietly cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
  quietly cmake --build "$dir/build"
  # And through pkg-config.
  local pc="env PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config"
  quietly "$cxx" -std=c++20 -Wall -Wextra -Werror $($pc --cflags facility-session facility-sdl) \
    -o "$dir/live_pc" "$dir/live.cpp" $($pc --libs facility-session facility-sdl)
  quietly "$cxx" -std=c++20 -Wall -Wextra -Werror $($pc --cflags facility-replay) \
    -o "$dir/replayer_pc" "$dir/replayer.cpp" $($pc --libs facility-replay)
  for build in "$dir/build/" "$dir/"; do
    local suffix=
    [ "$build" = "$dir/" ] && suffix=_pc
    out=$("${build}live$suffix" --help) || fail "the layer's live$suffix --help failed"
    [[ $out == "usage: live [--window] [--record FILE]"* ]] ||
      fail "live$suffix --help printed '$out'"
    out=$("${build}replayer$suffix" --frames 12) || fail "the layer's replayer$suffix failed"
    [ "$out" = 12 ] || fail "the layer's replayer$suffix read --frames 12 as '$out'"
  done
  echo "session layer: installed, built through facility::session and facility::replay," \
    "and through pkg-config"
}

# The last JSON line of a replay, and that there are `lines` of them.
last_line() {
  local out=$1 lines=$2 what=$3
  [ "$(wc -l <<<"$out")" -eq "$lines" ] || fail "$what printed $(wc -l <<<"$out") lines, not $lines"
  tail -n 1 <<<"$out"
}

# The colour of pixel X,Y of a picture, as #RRGGBB.
pixel() {
  convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | sed 's/^/#/'
}

# One build's replay: a key script and a dump, the session recorded on
# pages in memory with every check agreeing and with one altered, and a
# clip of a second of it.
check_replay() {
  local replay=$1 session=$2 dir=$3 out status
  mkdir -p "$dir"
  # From the middle (156, 116): 10 frames right, then 5 down and left.
  printf '10 77\n5 80 75\n' >"$dir/keys"
  out=$("$replay" --frames 15 --keys "$dir/keys") || fail "$replay --keys failed"
  out=$(last_line "$out" 16 "$replay --frames 15")
  [[ $out == '{"frame":15,"at":[166,126],"trail":[[168,124],[170,122],'* ]] ||
    fail "$replay --frames 15 ended on '$out'"
  out=$("$replay" --frames 15 --keys "$dir/keys" --dump "last:$dir/last.png" 2>&1) ||
    fail "$replay --dump failed: $out"
  [ "$(pixel "$dir/last.png" 166 126)" = "#FFD040" ] || fail "no square at (166, 126) in the dump"
  [ "$(pixel "$dir/last.png" 176 116)" = "#3060A0" ] || fail "no trail at (176, 116) in the dump"
  [ "$(pixel "$dir/last.png" 150 116)" = "#000000" ] || fail "the dump is not black beside the path"

  # The recorder's 91 frames: 40 right, 30 down and left, 20 still, Escape.
  out=$("$replay" --session "$session") || fail "$replay --session of the recording failed"
  out=$(last_line "$out" 92 "$replay --session")
  [[ $out == '{"frame":91,"at":[176,176],'* ]] || fail "the recording replayed to '$out'"
  # A check altered: the replay leaves the recording there, and says so.
  awk '!done && $1 == "#@" && $2 == "check" && $3 > 0 { $4 = "0000000000000000"; done = $3 }
       { print }' "$session" >"$dir/altered.session"
  status=0
  out=$("$replay" --session "$dir/altered.session" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "an altered check replayed with status $status, not 1"
  [[ $out == "square_replay: the replay left the recording "* ]] ||
    fail "an altered check was said as '$out'"

  # A second of the recording, at 50 pictures a second.
  out=$("$replay" --session "$session" --gif "$dir/clip.gif" --to 60 2>&1) ||
    fail "$replay --gif failed: $out"
  [ "$(identify "$dir/clip.gif" | wc -l)" -eq 50 ] ||
    fail "the clip has $(identify "$dir/clip.gif" | wc -l) pictures, not 50"
  convert "$dir/clip.gif" -coalesce "$dir/clip-%02d.png" || fail "the clip does not decode"
  [ "$(pixel "$dir/clip-49.png" 196 156)" = "#FFD040" ] ||
    fail "the clip's last picture has no square at frame 60's (196, 156)"
}

# The square's live loop on pages in memory, its keys held as a keyboard
# holds them, recording: built on the installed library by find_package.
record_in_memory() {
  local prefix=$1 example=$2 cxx=$3 dir=$4
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(recorder LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(facility 1 REQUIRED)
add_executable(recorder recorder.cpp $example/square.cpp)
target_include_directories(recorder PRIVATE $example)
target_link_libraries(recorder PRIVATE facility::session facility::memory)
CMAKE
  cat >"$dir/recorder.cpp" <<'CPP'
#include <facility/memory.h>
#include "live_loop.h"
#include "square.h"
struct Scripted : square::Square {
    static bool playFrame(facility::KeysFrom from) {
        static int frame = 0;
        ++frame;
        facility::memory::setKey(square::rightKey, frame <= 40);
        facility::memory::setKey(square::downKey, frame > 40 && frame <= 70);
        facility::memory::setKey(square::leftKey, frame > 40 && frame <= 70);
        facility::memory::setKey(square::escapeKey, frame > 90);
        return square::Square::playFrame(from);
    }
};
int main(int argc, char** argv) { return programs::runLive<Scripted>(argc, argv); }
CPP
  quietly cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
  quietly cmake --build "$dir/build"
  quietly "$dir/build/recorder" --record "$dir/square.session"
  grep -q '^#@ build square$' "$dir/square.session" || fail "the recording is no session of square"
}

build() {
  local build_dir=$1 work=$2 example=$3 libdir=$4 version=$5 cxx=$6
  local prefix=$work/prefix
  rm -rf "$work"
  mkdir -p "$work"
  quietly cmake --install "$build_dir" --prefix "$prefix" --component Development

  # One version: the project's, in the CMake package and every pkg-config
  # file as in facility/version.h, and as the programs' --version prints it.
  grep -q "^set(PACKAGE_VERSION \"$version\")$" \
    "$prefix/$libdir/cmake/facility/facilityConfigVersion.cmake" ||
    fail "the CMake package's version is not $version"
  local name got
  for name in facility facility-sdl facility-memory facility-pictures facility-session \
    facility-replay; do
    got=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --modversion "$name") ||
      fail "pkg-config finds no $name"
    [ "$got" = "$version" ] || fail "$name.pc has version '$got', not $version"
  done

  # Only the installed files: the example's build sees no source folder
  # of the library's, and finds the package from the prefix alone.
  quietly cmake -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
  quietly cmake --build "$work/cmake"

  mkdir -p "$work/make"
  cp "$example"/*.h "$example"/*.cpp "$example"/Makefile "$work/make/"
  PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig quietly make -C "$work/make" CXX="$cxx" \
    CXXFLAGS="-O2 -Wall -Wextra -Werror"

  check_session_layer "$prefix" "$libdir" "$cxx" "$work/layer"

  record_in_memory "$prefix" "$example" "$cxx" "$work/recorder"

  local out
  for dir in "$work/cmake" "$work/make"; do
    out=$("$dir/square_check") || fail "$dir/square_check failed"
    echo "$out"
    check_command_line "$dir/square" "$version"
    check_replay "$dir/square_replay" "$work/recorder/square.session" "$dir/replay"
  done
  echo "square_replay: a key script, a dump, the recording with every check agreeing," \
    "an altered check refused, a clip of 50 pictures; both builds"
}

window() {
  # Absolute: a relative XDG_DATA_HOME is passed over for the home folder.
  local work
  work=$(cd "$1" && pwd)
  local square=$work/cmake/square shots=$work/window
  rm -rf "$shots"
  mkdir -p "$shots"
  # Globals: the trap runs after the function has returned.
  xvfb=0
  program=0
  trap '[ "$program" -eq 0 ] || kill "$program" 2>/dev/null || true
        [ "$xvfb" -eq 0 ] || kill "$xvfb" 2>/dev/null || true' EXIT
  # Xvfb chooses a free display number and writes it on descriptor 3; with
  # TEST_DISPLAY_BASE=N, the first of :N to :N+49 that no server holds, as
  # the other tests' servers do (:N+50 up is tests/xvfb-run-tests').
  local choices=("") n
  if [ -n "${TEST_DISPLAY_BASE:-}" ]; then
    choices=()
    for ((n = TEST_DISPLAY_BASE; n < TEST_DISPLAY_BASE + 50; n++)); do
      [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || choices+=(":$n")
    done
  fi
  local choice
  for choice in "${choices[@]}"; do
    : >"$shots/display"
    # shellcheck disable=SC2086  # an empty choice is no argument
    Xvfb $choice -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$shots/display" \
      2>"$shots/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$shots/display" ] && break
      # A number another server took first ends Xvfb with nothing written.
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$shots/display" ] && break
    kill "$xvfb" 2>/dev/null || true
  done
  [ -s "$shots/display" ] || fail "Xvfb gave no display: $(cat "$shots/xvfb.log")"
  DISPLAY=:$(head -n 1 "$shots/display")
  export DISPLAY

  mkdir -p "$shots/pictures" "$shots/data"
  XDG_PICTURES_DIR=$shots/pictures XDG_DATA_HOME=$shots/data "$square" --window \
    2>"$shots/square.log" &
  program=$!
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^square$' | head -n 1) ||
    fail "no window named square appeared"
  xdotool windowfocus --sync "$id"
  xdotool keydown Right
  sleep 0.4
  xdotool keyup Right
  sleep 0.2
  import -window "$id" "$shots/moved.png"
  local colours
  colours=$(convert "$shots/moved.png" -format %c histogram:info:-)
  grep -q "#FFD040" <<<"$colours" || fail "no square (#FFD040) in the window: $colours"
  grep -q "#3060A0" <<<"$colours" || fail "no trail (#3060A0) after the right arrow: $colours"

  # F12 and F9 are the library's own: the picture shown, as a PNG file
  # named for the program, and the session played so far.
  xdotool key F12
  xdotool key F9
  # Keys are read as held or not at each frame: a tap shorter than a
  # frame could fall between two readings.
  xdotool keydown Escape
  sleep 0.2
  xdotool keyup Escape
  local status=0
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "square still runs 10 s after Escape"
  wait "$program" || status=$?
  program=0
  [ "$status" -eq 0 ] || fail "square ended with status $status: $(cat "$shots/square.log")"
  local pictures=("$shots"/pictures/square-*.png)
  [ -f "${pictures[0]}" ] || fail "F12 wrote no square-*.png: $(ls "$shots/pictures")"
  [ "$(identify -format '%m %wx%h' "${pictures[0]}")" = "PNG 320x240" ] ||
    fail "${pictures[0]} is not a PNG of 320x240"
  colours=$(convert "${pictures[0]}" -format %c histogram:info:-)
  if ! grep -q "#FFD040" <<<"$colours" || ! grep -q "#3060A0" <<<"$colours"; then
    fail "${pictures[0]} does not show the square and its trail: $colours"
  fi
  local sessions=("$shots"/data/arena-games/sessions/square-*.session) out
  [ -f "${sessions[0]}" ] || fail "F9 wrote no square-*.session: $(cat "$shots/square.log")"
  out=$("$square"_replay --session "${sessions[0]}" | tail -n 1) ||
    fail "the session of F9 did not replay"
  [[ $out != '{"frame":0,'* && $out != *'"at":[156,116],'* ]] ||
    fail "the session of F9 replayed to '$out', not the square steered right"
  echo "square: window opened, steered, pictured by F12, its session saved by F9 and" \
    "replayed, ended by Escape with status 0"

  # The recording on pages in memory watched in a window: it plays to its
  # end, where the square stopped, and Escape ends the player.
  "$square"_replay --session "$work/recorder/square.session" --watch --window \
    2>"$shots/watch.log" &
  program=$!
  id=$(timeout 20 xdotool search --sync --onlyvisible --name '^square_replay: ' | head -n 1) ||
    fail "no player's window appeared: $(cat "$shots/watch.log")"
  local title
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$id")
    [[ $title == *", end" ]] && break
    sleep 0.1
  done
  [[ $title == "square_replay: frame 91 / 91, "*", end" ]] ||
    fail "the player did not reach the end: its title is '$title'"
  import -window "$id" "$shots/watched.png"
  [ "$(pixel "$shots/watched.png" 176 176)" = "#FFD040" ] ||
    fail "the player's end shows no square at (176, 176)"
  xdotool windowfocus --sync "$id"
  xdotool keydown Escape
  sleep 0.2
  xdotool keyup Escape
  status=0
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "the player still runs 10 s after Escape"
  wait "$program" || status=$?
  program=0
  [ "$status" -eq 0 ] || fail "the player ended with status $status: $(cat "$shots/watch.log")"
  echo "square_replay: the recording watched to its end, ended by Escape with status 0"
}

case "${1:-}" in
  build) shift; build "$@" ;;
  window) shift; window "$@" ;;
  *) fail "usage: example_test.sh build|window ..." ;;
esac
