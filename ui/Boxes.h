// The modal boxes, one implementation per backend.
#pragma once

#include <string>

enum class BoxKind { Plain, Error };

// Shows a modal box with one OK button and waits until it is dismissed, while
// timer and posted events go on being dispatched: the text, then the help, if
// any, as a paragraph of its own. With autoCloseMs > 0 the box closes itself
// after that time as if OK had been pressed.
void ShowBox(BoxKind kind, const std::string& caption, const std::string& text, const std::string& help,
             int autoCloseMs);

// Writes the text of a box to standard error, byte for byte, followed by the
// system's line break.
void WriteBoxTextToStandardError(const std::string& text);
