// The kernel's PARMRK marks taken out of the reads, also where a read ends
// inside a mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/posix/MarkedInput.h"

namespace {

using namespace std::string_literals;

// Runs a series of reads through one MarkedInput and compares the joined result with the bytes the
// device sent. Each case lists the reads as the kernel would cut them, so a mark may begin in one
// and end in a later one.
struct MarkCase {
  const char* name;
  std::vector<std::string> reads;
  std::string received;
};

void PrintTo(const MarkCase& marks, std::ostream* out) { *out << marks.name; }

class MarkedReads : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkedReads, GiveTheBytesAsTheDeviceSentThem) {
  // One object serves all reads of a case, since it must remember a mark that is cut off at the
  // end of a read.
  MarkedInput marks;
  std::string received;
  // Unmark works in place and returns how many bytes remain, so each read is copied and then cut
  // to that length.
  for (std::string read : GetParam().reads) received += read.substr(0, marks.Unmark(read.data(), read.size()));
  EXPECT_EQ(received, GetParam().received);
}

// A doubled FF stands for one FF, and FF 00 X for an X received with an error: the six bytes of
// "a\xff\0X b" become the four of "aX b". The s suffix keeps literals from ending at their first
// NUL.
INSTANTIATE_TEST_SUITE_P(Marks, MarkedReads,
                         testing::Values(MarkCase{"Unmarked", {"\0\x01 text \xfe\r\n"s}, "\0\x01 text \xfe\r\n"s},
                                         MarkCase{"DoubledFF",
                                                  {"a\xff\xff\xff\xff"
                                                   "b"},
                                                  "a\xff\xff"
                                                  "b"},
                                         MarkCase{"DoubledFFCutApart",
                                                  {"a\xff",
                                                   "\xff"
                                                   "b",
                                                   "\xff", "\xff"},
                                                  "a\xff"
                                                  "b\xff"},
                                         MarkCase{"ByteWithAnError", {"a\xff\0X b"s}, "aX b"},
                                         MarkCase{"ByteWithAnErrorCutApart", {"\xff", "\0"s, "\0 b"s}, "\0 b"s}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
