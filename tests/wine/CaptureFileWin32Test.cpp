// The capture file's Windows side, each test in a fresh folder: what counts
// as an existing file, loading while other programs hold the file, the backup
// copy, and the safe write with its failures. The cases both systems share
// are in tests/unit/capture/CaptureFileCasesTest.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "capture/CaptureFile.h"
#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"

namespace {

// The message the call throws, or "" when it throws nothing.
std::string Thrown(const std::function<void()>& call) {
  // Only runtime_error is turned into a message; an exception of another type leaves this
  // function, so it can't pass for an expected text.
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// An open handle another program would hold, closed at the end of the scope.
class Held {
 public:
  // OPEN_EXISTING neither creates nor empties the file, so a missing name or a refused access
  // gives INVALID_HANDLE_VALUE. The tests check Open() for that, since otherwise they would run
  // without the file being held. `sharing` is what other handles may still do; 0 shuts them all
  // out.
  Held(const char* name, DWORD access, DWORD sharing)
      : handle_(::CreateFileA(name, access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Held() { ::CloseHandle(handle_); }
  // A copy would close the same handle a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Folders that match count too; no match or a missing folder gives 0.
int FilesMatching(const char* pattern) {
  WIN32_FIND_DATAA data;
  const HANDLE search = ::FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  // FindFirstFileA has already delivered the first match, so it is counted before the next is
  // asked for: with two matches the body runs twice.
  do ++count;
  while (::FindNextFileA(search, &data));
  ::FindClose(search);
  return count;
}

// The length is given because a constructor that takes a plain C string would stop at the NUL,
// after three of the eight bytes.
const std::string kWithNul("a\nb\0c\r\n\xff", 8);

// Each test in a new folder of its own.
class CaptureFileWin32 : public testing::Test {
  // GoogleTest builds a new fixture object for each test, so this member outlives the test body,
  // and each Held in the body has closed its handle before the folder object is destroyed.
  ScratchFolder folder_;
};

// cap.txt fits both wildcard patterns, so a bare directory search would report them as existing.
// NUL and COM1 are reserved device names, which Windows doesn't look up as files in the folder.
TEST_F(CaptureFileWin32, ExistingFiles) {
  PutFileBytes("cap.txt", kWithNul);
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"cap.txt", true},  {".\\cap.txt", true}, {"*.txt", false},
               {"ca?.txt", false}, {"NUL", false},       {"COM1", false}};
  for (const auto& c : cases)
    EXPECT_TRUE(CaptureFileExists(c.name) == c.exists)
        << std::string(c.name) + (c.exists ? " counts as a capture file" : " is no capture file");
  // With no sharing, another open for reading or writing fails with a sharing violation; that
  // failure must not be taken for a missing file.
  const Held exclusive("cap.txt", GENERIC_READ, 0);
  EXPECT_TRUE(exclusive.Open() && CaptureFileExists("cap.txt"))
      << "a file another program holds exclusively still exists";
}

TEST_F(CaptureFileWin32, LoadingWhileOthersHoldTheFile) {
  PutFileBytes("cap.txt", kWithNul);
  {
    // This handle shares reading and writing, so it doesn't keep a reader out by itself. The
    // expected refusal has to come from the reader's own open, which must not share writing.
    const Held writer("cap.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // The literal is split after \xF6 because a hex escape takes in every hex digit that follows,
    // and the f of the next part is one.
    EXPECT_TRUE(writer.Open() && Thrown([] { CaptureFileReader{"cap.txt"}; }) ==
                                     "Datei cap.txt kann nicht ge\xF6"
                                     "ffnet werden")
        << "a file another program writes cannot be loaded";
  }
  {
    // Only reading is shared here, so loading works only if it asks for no write access.
    const Held reader("cap.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_TRUE(reader.Open() && Thrown([] { CaptureFileReader{"cap.txt"}; }).empty())
        << "a file another program only reads can be loaded";
  }
}

TEST_F(CaptureFileWin32, BackupCopy) {
  ::CreateDirectoryA("sub", nullptr);
  PutFileBytes("sub\\data.log", "old");
  MoveToBackup("sub\\data.log");
  EXPECT_TRUE(FileBytesIfAny("data.BAK") == "old" && !FileBytesIfAny("sub\\data.log"))
      << "the capture file moves to its backup copy in the current folder";
  // The first move left data.BAK in place, so this one meets a taken name; the new content shows
  // which file ended up where.
  PutFileBytes("sub\\data.log", "newer");
  MoveToBackup("sub\\data.log");
  EXPECT_TRUE(FileBytesIfAny("data.BAK") == "old" && FileBytesIfAny("sub\\data.log") == "newer")
      << "an existing backup copy is never replaced; the capture file stays";
}

TEST_F(CaptureFileWin32, SafeWriteAndItsFailures) {
  ::CreateDirectoryA("sub", nullptr);
  WriteCaptureFile("new.txt", kWithNul);
  ::SetFileAttributesA("new.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // CREATE_ALWAYS is denied on a hidden or system file unless the call names the same attributes,
  // and a new file moved over the old one brings its own. Either way of writing has to deal with
  // the marks.
  WriteCaptureFile("new.txt", "replaced");
  const DWORD kept = ::GetFileAttributesA("new.txt");
  EXPECT_TRUE(FileBytesIfAny("new.txt") == "replaced" && (kept & FILE_ATTRIBUTE_HIDDEN) &&
              (kept & FILE_ATTRIBUTE_SYSTEM))
      << "replacing a hidden system file keeps both marks";
  ::SetFileAttributesA("new.txt", FILE_ATTRIBUTE_NORMAL);

  PutFileBytes("keep.txt", "keep");
  ::SetFileAttributesA("keep.txt", FILE_ATTRIBUTE_READONLY);
  const struct {
    const char* name;
    const char* what;
  } refused[] = {{"keep.txt", "a read-only file"}, {"nowhere\\x.txt", "a missing folder, named with a backslash"}};
  for (const auto& c : refused) {
    const std::string name = c.name;
    EXPECT_TRUE(Thrown([&] { WriteCaptureFile(name, "lost"); }) == "Datei " + name + " kann nicht erstellt werden")
        << std::string(c.what) + ": the create message";
  }
  EXPECT_TRUE(FileBytesIfAny("keep.txt") == "keep") << "the read-only file is unchanged";
  ::SetFileAttributesA("keep.txt", FILE_ATTRIBUTE_NORMAL);
  {
    // Sharing leaves out writing and deletion, so neither opening the file for writing nor moving
    // another over it can succeed while this handle is open.
    const Held reader("keep.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_TRUE(reader.Open() &&
                Thrown([] { WriteCaptureFile("keep.txt", "lost"); }) == "Datei keep.txt kann nicht erstellt werden")
        << "a file another program has open without shared writing: the create message";
  }
  EXPECT_TRUE(FileBytesIfAny("keep.txt") == "keep") << "the file that was held open is unchanged";
  EXPECT_TRUE(::GetFileAttributesA("nowhere") == INVALID_FILE_ATTRIBUTES) << "no folder was made";
  // Neither count can be negative, so a sum of 0 means both are 0. This covers the successful
  // writes above as well as the refused ones.
  EXPECT_TRUE(FilesMatching(".*.omvi_32-*") + FilesMatching("sub\\.*.omvi_32-*") == 0) << "no temporary file is left";
}

// What killed runs left behind goes; what a live run holds open stays.
TEST_F(CaptureFileWin32, LeftoversOfKilledRunsGo) {
  ::CreateDirectoryA("data", nullptr);
  PutFileBytes("data\\.cap.txt.omvi_32-ABCDEF", "cut short");
  PutFileBytes("data\\.cap.txt.omvi_32-LIVE01", "being written");
  PutFileBytes("data\\.other.txt.omvi_32-ABCDEF", "another file's");
  // The backup copy of data\cap.txt belongs in the current folder, so its leftover lies here and
  // not in data; the single call below has to look in both.
  PutFileBytes(".cap.BAK.omvi_32-XYZ123", "backup copy cut short");
  {
    // Without shared deletion Windows refuses to delete the file while this handle is open, which
    // is what sets it apart from a leftover with the same kind of name.
    const Held live("data\\.cap.txt.omvi_32-LIVE01", GENERIC_WRITE, 0);
    RemoveLeftoverTemporaryFiles("data\\cap.txt");
    EXPECT_TRUE(live.Open()) << "the live run's file was held";
  }
  EXPECT_TRUE(!FileBytesIfAny("data\\.cap.txt.omvi_32-ABCDEF") && !FileBytesIfAny(".cap.BAK.omvi_32-XYZ123"))
      << "the leftovers of the capture file and its backup copy are removed";
  // Read after the scope has closed the exclusive handle, which would have kept this read out too.
  EXPECT_TRUE(FileBytesIfAny("data\\.cap.txt.omvi_32-LIVE01") == "being written" &&
              FileBytesIfAny("data\\.other.txt.omvi_32-ABCDEF") == "another file's")
      << "a live run's file and another capture file's stay";
}

}  // namespace
