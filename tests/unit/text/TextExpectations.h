// The plain rules a text's bytes, line index and widths must agree with,
// for the tests of the text and of the selection over it.
#pragma once

#include <string>

#include "text/TextBuffer.h"

// The buffer's bytes, its whole line index and its line widths against the
// plain rules.
void ExpectMatches(const TextBuffer& buffer, const std::string& text);

TextBuffer Holding(const std::string& text);
