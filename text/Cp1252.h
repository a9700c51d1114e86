// Windows-1252, the code page the text area shows its bytes in and turns typed
// characters into.
#pragma once

#include <optional>

// The character a byte stands for. The five bytes the code page leaves
// undefined stand for the C1 control of the same number, as on Windows.
char32_t Cp1252ToUnicode(unsigned char byte);

// The byte for a character, or nothing when the code page has none.
std::optional<unsigned char> Cp1252FromUnicode(char32_t c);

// Bytes that show as a mark rather than a glyph: the C0 controls, DEL and the
// undefined bytes. The view decides what a line break looks like itself.
bool Cp1252IsControl(unsigned char byte);
