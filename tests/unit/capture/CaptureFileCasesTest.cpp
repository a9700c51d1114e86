// The capture file's cases that hold on both systems, each test in a fresh
// current folder (CaptureFileFolder, one per system): runs that load, move
// aside and write, every byte kept, and the refusals that leave everything
// as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "CaptureFileFolder.h"
#include "capture/CaptureFile.h"
#include "text/TextBuffer.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Every byte of the file, through the reader the load uses.
std::string ReadThroughTheReader(const std::string& name) {
  CaptureFileReader file(name);
  std::string bytes;
  char chunk[65536];
  while (const std::size_t got = file.Read(chunk, sizeof chunk)) bytes.append(chunk, got);
  return bytes;
}

// One run of the program at the level of the file: load (line breaks made
// CR LF by the text's load, as in the program) and move aside at start-up,
// then write the old text and what arrived.
void CaptureRun(const std::string& name, const std::string& received) {
  std::string text;
  if (CaptureFileExists(name)) {
    {
      CaptureFileReader file(name);
      TextBuffer loaded;
      loaded.Load(
          file.Size(), [&file](char* into, std::size_t room) { return file.Read(into, room); }, std::size_t{1} << 30);
      text = loaded.Text();
    }
    MoveToBackup(name);
  }
  WriteCaptureFile(name, text + received);
}

struct Name {
  std::string name;  // relative to the test's folder
  bool absolute;     // given to the program with the folder in front
  std::string backup;
};

void PrintTo(const Name& name, std::ostream* out) { *out << ::testing::PrintToString(name.name); }

class CaptureFileRuns : public CaptureFileFolder, public ::testing::WithParamInterface<Name> {};

TEST_P(CaptureFileRuns, EachRunAddsItsCaptureAndTheBackupKeepsTheOldestState) {
  fs::create_directory("data");
  const std::string& file = GetParam().name;
  const std::string name = GetParam().absolute ? folder_.string() + "/" + file : file;
  const std::string& backup = GetParam().backup;

  CaptureRun(name, "first\nline\r");
  EXPECT_EQ(FileBytes(file), "first\nline\r");
  EXPECT_EQ(FileBytesIfAny(backup), std::nullopt);

  CaptureRun(name, "second\0\n"s);
  EXPECT_EQ(FileBytes(backup), "first\nline\r");
  EXPECT_EQ(FileBytes(file), "first\r\nline\r\nsecond\0\n"s);

  CaptureRun(name, "third");
  EXPECT_EQ(FileBytes(backup), "first\nline\r");
  EXPECT_EQ(FileBytes(file), "first\r\nline\r\nsecond\0\r\nthird"s);

  const bool inData = file.starts_with("data/");
  std::set<std::string> expected{"data", backup};
  std::set<std::string> expectedInData;
  (inData ? expectedInData : expected).insert(inData ? file.substr(5) : file);
  EXPECT_EQ(Entries("."), expected);
  EXPECT_EQ(Entries("data"), expectedInData);
}

// A name in the Windows code page there: the program passes names on as bytes.
INSTANTIATE_TEST_SUITE_P(Names, CaptureFileRuns,
                         ::testing::Values(Name{"cap.txt", false, "cap.BAK"}, Name{"cap", false, "cap.BAK"},
                                           Name{"my cap \xfc.log", false, "my cap \xfc.BAK"},
                                           Name{"data/a.b.txt", false, "a.b.BAK"},
                                           Name{"data/cap.txt", true, "cap.BAK"}));

using CaptureFile = CaptureFileFolder;

TEST_F(CaptureFile, NoCaptureFileYetGivesNoBackupAndAnEmptyTextGivesAnEmptyFile) {
  EXPECT_FALSE(CaptureFileExists("cap.txt"));
  CaptureRun("cap.txt", "");
  EXPECT_TRUE(CaptureFileExists("cap.txt"));
  EXPECT_EQ(FileBytes("cap.txt"), "");
  EXPECT_EQ(Entries("."), std::set<std::string>{"cap.txt"});
}

TEST_F(CaptureFile, ReadKeepsEveryByte) {
  const std::string bytes = "a\0b\r\n\x80\xff\n\r"s + std::string(200000, 'x');
  PutFileBytes("cap.txt", bytes);
  EXPECT_EQ(ReadThroughTheReader("cap.txt"), bytes);
}

TEST_F(CaptureFile, AFolderOrAMissingFileIsNoCaptureFileAndCannotBeRead) {
  fs::create_directory("cap.txt");
  for (const std::string name : {"cap.txt", "missing.txt"}) {
    EXPECT_FALSE(CaptureFileExists(name)) << name;
    EXPECT_EQ(ErrorOf([&] { CaptureFileReader{name}; }), CannotOpenMessage(name));
  }
}

TEST_F(CaptureFile, AMissingFolderOrAFolderInTheWayIsReported) {
  PutFileBytes("keep.txt", "old");
  fs::create_directories("cap.txt/inner");
  ExpectRefused("missing/cap.txt", "Datei missing/cap.txt kann nicht erstellt werden", ".");
  ExpectRefused("cap.txt", "Datei cap.txt kann nicht erstellt werden", ".");
  const std::string absolute = folder_.string() + "/cap.txt";
  ExpectRefused(absolute, "Datei " + absolute + " kann nicht erstellt werden", ".");
  EXPECT_EQ(Entries("cap.txt"), std::set<std::string>{"inner"});
}

}  // namespace
