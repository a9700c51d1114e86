/*
 * Builds presses, chords and text from single key-down and key-up events, which the system
 * delivers to whichever window has the keyboard focus.
 */
#include "tests/wine/Input.h"

namespace {

void Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &input, sizeof input);
}

}  // namespace

void Press(WORD key) {
  Key(key, false);
  Key(key, true);
}

void Chord(WORD modifier, WORD key) {
  Key(modifier, false);
  Press(key);
  Key(modifier, true);
}

void Type(const char* text) {
  for (; *text; ++text) {
    // The low byte is the key, and bit 0 of the high byte asks for Shift: on a US layout 'A' gives
    // 0x0141, so Shift is held around key 0x41.
    const SHORT keys = ::VkKeyScanA(*text);
    if (HIBYTE(keys) & 1) Chord(VK_SHIFT, LOBYTE(keys));
    else Press(LOBYTE(keys));
  }
}
