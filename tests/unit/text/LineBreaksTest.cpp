// The one line-break rule: the line index finds the breaks that normalising
// makes CR LF, for a loaded file and for pasted text alike.
#include "text/LineBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Breaks {
  std::string bytes;
  std::string normalised;
};

// GoogleTest finds this by argument-dependent lookup; the escaped form keeps CR, LF and NUL
// readable in a failure message.
void PrintTo(const Breaks& breaks, std::ostream* out) { *out << ::testing::PrintToString(breaks.bytes); }

class NormaliseLineBreaksTest : public ::testing::TestWithParam<Breaks> {};

TEST_P(NormaliseLineBreaksTest, MakesEveryBreakCrLfAndKeepsAllElse) {
  EXPECT_EQ(NormaliseLineBreaks(GetParam().bytes), GetParam().normalised);
}

// A CR pairs only with the LF right after it: "\r\r\n" is a lone CR and then a CR LF, so two
// breaks. Inputs with NUL bytes need the s suffix, since a plain literal would end at the first
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseLineBreaksTest,
    ::testing::Values(Breaks{"", ""}, Breaks{"no break", "no break"}, Breaks{"a\r\nb\r\n", "a\r\nb\r\n"},
                      Breaks{"a\nb", "a\r\nb"}, Breaks{"a\rb", "a\r\nb"}, Breaks{"a\r", "a\r\n"}, Breaks{"\n", "\r\n"},
                      Breaks{"\n\r", "\r\n\r\n"}, Breaks{"\r\r\n", "\r\n\r\n"}, Breaks{"\n\n\r\r", "\r\n\r\n\r\n\r\n"},
                      Breaks{"\r\n\r", "\r\n\r\n"}, Breaks{"\r\r\n\n", "\r\n\r\n\r\n"},
                      Breaks{"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"}, Breaks{"a\0b\n\0"s, "a\0b\r\n\0"s},
                      Breaks{"\0\r\0\n"s, "\0\r\n\0\r\n"s}, Breaks{"\x80\xe4\xff\n\xfe", "\x80\xe4\xff\r\n\xfe"}));

// Each entry is the offset just past a break, so "a\r\n" gives 3.
std::vector<std::uint32_t> BreakEnds(const std::string& bytes) {
  std::vector<std::uint32_t> ends;
  FindBreakEnds(bytes, 0, ends);
  return ends;
}

// Runs of breaks and other bytes across the eight-byte words the scan reads.
TEST(LineBreaks, NormalisingKeepsEveryBreakTheIndexFinds) {
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(7);
  // Four of the six characters are CR or LF, so runs of adjacent breaks are frequent.
  const std::string alphabet = "\r\n\r\na\0"s;
  for (int round = 0; round < 500; ++round) {
    std::string bytes(random() % 40, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    const std::string normalised = NormaliseLineBreaks(bytes);
    const std::vector<std::uint32_t> ends = BreakEnds(normalised);
    // Equal counts show that no break was lost, split or merged, though the offsets move as lone
    // breaks grow by a byte.
    ASSERT_EQ(BreakEnds(bytes).size(), ends.size()) << ::testing::PrintToString(bytes);
    for (const std::uint32_t end : ends) {
      ASSERT_EQ(normalised.substr(end - 2, 2), "\r\n") << ::testing::PrintToString(bytes);
    }
    // Normalising again must change nothing, or a CR LF would gain bytes on each pass.
    ASSERT_EQ(NormaliseLineBreaks(normalised), normalised);
  }
}

}  // namespace
