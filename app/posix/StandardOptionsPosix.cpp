/*
 * Writes the answer to a standard option and turns the outcome into an exit code.
 */
#include <cstdio>

#include "app/StandardOptions.h"
#include "commandline/StandardOptions.h"

std::optional<int> AnswerStandardOption(int argc, char** argv) {
  // Skips the program name, but with argc 0 there is none and the range stays empty.
  const auto answer = StandardOptionAnswer({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (!answer) return std::nullopt;
  std::fwrite(answer->data(), 1, answer->size(), stdout);
  // Buffered output may fail only at the flush, so a full disk gives 1 here although fwrite
  // succeeded.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
