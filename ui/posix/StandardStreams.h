#pragma once

// Gives standard input, output and error /dev/null where the program was
// started with one of them closed, so that no file the program opens later
// takes its number and receives what is meant for standard error.
void OpenMissingStandardStreams();
