// Physical keys as PC set-1 scan codes, whatever the keyboard layout. Keys
// are named by their USB keyboard usage number (page 7 of the USB HID
// usage tables), which names the place of a key and not its letter; each
// backend turns its own key numbers into these.
#pragma once

namespace facility::detail {

// The set-1 code (1..127) of the key with that USB usage number; 0 where the
// key has none. Extended keys share the code of their plain twin (right Ctrl
// is 29), and the keypad digits 8, 4, 6 and 2 give the arrows' codes.
int pcScanCode(int usbUsage);

}  // namespace facility::detail
