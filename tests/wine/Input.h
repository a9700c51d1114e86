// Real keyboard input through the system's input queue, as a person types it.
#pragma once

#include <windows.h>

void Press(WORD key);
// `key` pressed while `modifier` is held down.
void Chord(WORD modifier, WORD key);
// Each character as the keys the keyboard layout gives it.
void Type(const char* text);
