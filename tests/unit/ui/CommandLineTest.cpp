/*
 * Feeds whole command lines to SplitCommandLine and compares the arguments it returns. Outside
 * quotes, bytes up to the space part arguments; quotes group text and are dropped, and an argument
 * with nothing left in it vanishes.
 */
#include "ui/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct Case {
  const char* line;
  Args args;
};

TEST(CommandLine, SplitsAsTheSystemDoes) {
  // A backslash does not escape a quote: in a\"b c" the quote still opens a quoted part, so the
  // result is the single argument a\b c.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"omvi_32.exe COM2,9600,N,8,1,N capture.txt", {"omvi_32.exe", "COM2,9600,N,8,1,N", "capture.txt"}},
      {"  prog\ta\r\nb\x01"
       "c  ",
       {"prog", "a", "b", "c"}},
      {"\"C:\\Program Files\\omvi_32.exe\" x", {"C:\\Program Files\\omvi_32.exe", "x"}},
      {"p \"my capture.txt\"", {"p", "my capture.txt"}},
      {"p C:\\\"my data\"\\cap.txt", {"p", "C:\\my data\\cap.txt"}},
      {"p a \"\" b", {"p", "a", "b"}},
      {"p \"\" \"\"\"\"", {"p"}},
      {"p a\"\"b \"\"c", {"p", "ab", "c"}},
      {"p \"tab\tand\x01 kept\"", {"p", "tab\tand\x01 kept"}},
      {"p \"open to the end", {"p", "open to the end"}},
      {"p \" \"", {"p", " "}},
      {"p a\\\"b c\"", {"p", "a\\b c"}},
      {"p \xE4rger \xFC", {"p", "\xE4rger", "\xFC"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << "line: " << c.line;
}

}  // namespace
