/*
 * Formats each byte on its own and joins the cells.
 */
#include "tests/support/ShownBytes.h"

#include <cstdio>

std::string Shown(std::string_view bytes) {
  std::string text;
  // Unsigned, so 0xFF gives <FF> without sign extension.
  for (const unsigned char c : bytes) {
    char cell[8];
    std::snprintf(cell, sizeof cell, c < 0x20 || c > 0x7e ? "<%02X>" : "%c", c);
    text += cell;
  }
  return text;
}
