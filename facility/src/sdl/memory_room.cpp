// Room for the libraries under the display. Xlib asserts that its small
// allocations succeed (an abort, in the middle of any request with a
// reply), and SDL and the input extension do not all check theirs. So the
// display thread looks for the room before it calls into them, and where
// there is none it stops for good with "out of memory": the program then
// ends with status 1 and one line, on the reserve set aside here.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstddef>
#include <new>

#include "sdl/backend.h"

namespace facility::sdl {
namespace {

// They use about 8 MB of address space while they start; 10 leaves a
// margin.
constexpr std::size_t startingRoom = std::size_t(10) << 20;
// A refresh of a running window allocates little (a request's record, an
// event, a line of text); what one needs at the most is far below this.
constexpr std::size_t refreshRoom = std::size_t(1) << 20;
// Opening the gamepads starts udev and the HID library, which says its
// failure to allocate on standard output, as a line of the program's; and
// their threads' stacks come out of the same address space.
constexpr std::size_t gamepadRoom = std::size_t(10) << 20;
// What the program's way out may need once the display thread stopped:
// the exit handlers, the line said, the files closed.
constexpr std::size_t reserveSize = std::size_t(512) << 10;

// Address space is what runs out under a limit (ulimit -v), so room is
// mapped and never touched.
void* mapRoom(std::size_t size) {
    void* room = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return room == MAP_FAILED ? nullptr : room;
}

bool addressSpaceFor(std::size_t size) {
    void* room = mapRoom(size);
    if (room == nullptr) return false;
    munmap(room, size);
    return true;
}

}  // namespace

bool roomToStart() {
    return addressSpaceFor(startingRoom);
}

void keepReserve(Display& d) {
    rlimit limit{};
    d.spaceLimited = getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
    if (d.reserve != nullptr) return;
    d.reserve = mapRoom(reserveSize);
    if (d.reserve == nullptr) throw std::bad_alloc();
}

void releaseReserve(Display& d) {
    if (d.reserve != nullptr) munmap(d.reserve, reserveSize);
    d.reserve = nullptr;
}

// Without a limit on the address space nothing is refused here: the
// system's memory running out ends the process some other way.
void stopUnlessRoom(Display& d) {
    if (!d.spaceLimited || addressSpaceFor(refreshRoom)) return;
    releaseReserve(d);
    stopForGood("out of memory");
}

bool roomForGamepads(const Display& d) {
    return !d.spaceLimited || addressSpaceFor(gamepadRoom);
}

bool roomForPicture(const Display& d, std::size_t pageBytes, bool newThread) {
    if (!d.spaceLimited) return true;
    // The writer thread's stack comes out of the same address space, and
    // encoding takes the compressor's tables and a row or two beside the
    // copy of the page; the refreshes after it still need theirs.
    std::size_t stack = 0;
    if (newThread) {
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
        }
        if (stack == 0) stack = std::size_t(8) << 20;
    }
    constexpr std::size_t encoding = std::size_t(2) << 20;
    return addressSpaceFor(pageBytes + stack + encoding + 2 * refreshRoom);
}

}  // namespace facility::sdl
