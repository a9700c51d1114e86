/*
 * Checks the Windows-1252 conversions in both directions and which bytes count as controls.
 */
#include "text/Cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, EveryByteGoesThereAndBack) {
  // This includes the bytes the code page leaves undefined, such as 0x81: each needs a character
  // of its own, or the way back would give another byte or none.
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(Cp1252FromUnicode(Cp1252ToUnicode(byte)), byte) << b;
  }
}

TEST(Cp1252, Characters) {
  EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');  // euro sign
  EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
  EXPECT_EQ(Cp1252ToUnicode(0xE4), U'\u00E4');
  EXPECT_EQ(Cp1252FromUnicode(U'\u2026'), 0x85);
  EXPECT_FALSE(Cp1252FromUnicode(U'\u4E2D').has_value());
  EXPECT_FALSE(Cp1252FromUnicode(U'\U0001F600').has_value());
}

TEST(Cp1252, ControlsShowAsMarks) {
  // The last five are undefined in Windows-1252; their neighbours 0x80 and 0x9F are characters.
  for (unsigned char b : {0x00, 0x01, 0x09, 0x1B, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_TRUE(Cp1252IsControl(b)) << int(b);
  }
  for (unsigned char b : {0x20, 0x41, 0x7E, 0x80, 0x9F, 0xA0, 0xFF}) {
    EXPECT_FALSE(Cp1252IsControl(b)) << int(b);
  }
}

}  // namespace
