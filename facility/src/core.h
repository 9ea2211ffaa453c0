// The seam between the platform-free core and the two backends. The core
// owns the pages, the screen lock and the changed-row marks; a backend owns
// how pixels leave the process, how keys come in, the clock and sleeping.
#pragma once

#include <cstdint>
#include <mutex>

namespace facility::detail {

// The one screen lock, shared by the program's thread and the display thread.
std::mutex& screenMutex();

// What the display thread copies out at a refresh: the visible page and the
// run of rows firstRow..lastRow that changed since the last refresh (the
// whole page when it became visible). firstRow > lastRow: nothing changed.
struct ChangedRows {
    const std::uint32_t* pixels;  // the visible page, `width` pixels a row
    int width;
    int height;
    int firstRow;
    int lastRow;
};

// Call with screenMutex() held. Returns the changed rows and clears the marks.
ChangedRows takeChangedRows();

// Provided by the backend, called by openScreen / closeScreen after the pages
// exist and before they go. backendOpen returns false when no window opens.
bool backendOpen(int width, int height, bool fullScreen);
void backendClose();

}  // namespace facility::detail
