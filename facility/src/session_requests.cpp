// F9's presses, counted by a backend's display thread and taken by the
// program's thread (facility::sessionKeyPresses).
#include <atomic>

#include "facility/facility.h"
#include "platform.h"

namespace facility {
namespace {

std::atomic<int> asked{0};

}  // namespace

int sessionKeyPresses() {
    return asked.exchange(0, std::memory_order_acq_rel);
}

namespace detail {

void askForSession() {
    asked.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace detail
}  // namespace facility
