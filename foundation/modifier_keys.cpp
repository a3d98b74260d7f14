/*
** The modifier-key tests, on the key map of the last input the event queue
** took: Command is Ctrl and Option is Alt on this platform.
*/
#include "modifier_keys.h"

#include "platform/events/events.h"

namespace {

/* Command is key code 55 (byte 6, bit 7), Option 58 (byte 7, bit 2). */
constexpr int kCommandByte = 6;
constexpr UInt8 kCommandBit = 0x80;
constexpr int kOptionByte = 7;
constexpr UInt8 kOptionBit = 0x04;

}  // namespace

extern "C" {

Boolean IsCommandKeyDown(void) {
  KeyMap keys;
  GetKeys(keys);
  return (keys[kCommandByte] & kCommandBit) != 0;
}

Boolean IsOptionKeyDown(void) {
  KeyMap keys;
  GetKeys(keys);
  return (keys[kOptionByte] & kOptionBit) != 0;
}

}  // extern "C"
