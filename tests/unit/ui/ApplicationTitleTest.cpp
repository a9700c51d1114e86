/*
 * Checks, from tables of input and expected result, how a program path is cut down to a title and
 * when an error message gets a closing full stop.
 */
#include <gtest/gtest.h>

#include "ui/ApplicationTitle.h"

TEST(ApplicationTitle, FileNameCutAtTheFirstDotRestLowerCase) {
  // A drive colon ends the directory part as a slash does: D:OMVI.1.EXE leaves OMVI.1.EXE, then
  // OMVI, then Omvi. The first letter keeps its case.
  const std::pair<const char*, const char*> cases[] = {
      {"omvi_32.exe", "omvi_32"}, {"/work/build/omvi_32", "omvi_32"}, {"C:\\Programme\\OMVI_32.EXE", "Omvi_32"},
      {"D:OMVI.1.EXE", "Omvi"},   {"./build/my.prog.bin", "my"},      {"", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitleFromPath(path), title) << path;
}

// Only the last character counts: '/' (0x2F) is just above '.' (0x2E), ')' and '-' are below it,
// and 0xF6 must compare as unsigned.
TEST(ErrorBoxText, FullStopOnlyAfterACharacterAboveTheDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"Stream-Write-Fehler", "Stream-Write-Fehler."},
      {"Invalid port number (COM7)", "Invalid port number (COM7)"},
      {"done.", "done."},
      {"ends in a slash/", "ends in a slash/."},
      {"ends in a dash-", "ends in a dash-"},
      {"", ""},
      {"umlaut \xf6", "umlaut \xf6."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}
