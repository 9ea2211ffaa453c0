// The name of the screen's pictures, set on the program's thread and read
// by whichever thread writes a picture.
#include <mutex>
#include <string>

#include "facility/facility.h"
#include "platform.h"

namespace facility {
namespace {

std::mutex nameMutex;
std::string chosenName;

}  // namespace

void setPictureName(std::string_view name) {
    std::lock_guard hold(nameMutex);
    chosenName = name;
}

namespace detail {

std::string pictureName() {
    std::lock_guard hold(nameMutex);
    return chosenName;
}

}  // namespace detail
}  // namespace facility
