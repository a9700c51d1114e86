/*
 * Reports each command line as unanswered, so main goes on to start the window.
 */
#include "app/StandardOptions.h"

std::optional<int> AnswerStandardOption(int, char**) { return std::nullopt; }
