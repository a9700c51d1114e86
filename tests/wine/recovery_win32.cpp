// The recovery file, the run lock and the recovery at start on Windows, in
// the current folder (the runner gives a fresh one).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/EarlierRuns.h"
#include "capture/RecoveryFile.h"
#include "tests/wine/Check.h"

namespace {

// Any failure to open gives "<missing>", not just an absent file; an empty file gives an empty
// string instead, so the two stay apart.
std::string Contents(const char* name) {
  // The run writes the file meanwhile.
  const HANDLE file = ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char piece[4096];
  DWORD got = 0;
  while (::ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  ::CloseHandle(file);
  return bytes;
}

// CREATE_ALWAYS drops what an earlier case left, and the handle is closed before returning, so
// that others can open the file despite the share mode of 0.
void Put(const char* name, const std::string& bytes) {
  const HANDLE file = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

const std::vector<RecoveryPlace> kPlaces = {{"cap.txt.recovery", "cap.txt.lock"}};

// Both locks are asked for within one process, the second while the first is still held, so the
// refusal must not need a second process to show.
void Lock() {
  std::unique_ptr<RunLock> first, second;
  Check(TakeRunLock(kPlaces, first) && first, "the first run takes the lock");
  Check(!TakeRunLock(kPlaces, second) && !second, "a second run finds the capture file in use");
  first.reset();
  Check(Contents("cap.txt.lock") == "<missing>", "the lock file goes with the run");
  Check(TakeRunLock(kPlaces, second) && second, "the next run takes the lock again");
}

// `text` is declared before the recovery object, whose hook reads it by reference, so it outlives
// the destructor that writes what is queued.
void Writing() {
  std::string text = "old\r\nnew";
  {
    RecoveryFile recovery("cap.txt", {"cap.txt.recovery"}, "old\r\n",
                          {[](std::function<void()> work) { work(); }, [&] { return text; }, [] {},
                           [](const std::string& notice) { Check(false, "no notice: " + notice); }});
    recovery.WaitInPlace();
    Check(Contents("cap.txt.recovery") == "old\r\n", "the loaded text is put in place whole");
    recovery.Appended("new");
    Check(recovery.EnsureOnDisk() && Contents("cap.txt.recovery") == "old\r\nnew", "an arrival is added at its end");
    text = "edited";
    recovery.Edited();
    Check(recovery.EnsureOnDisk() && Contents("cap.txt.recovery") == "edited", "an edit rewrites it");
    // `text` is left at "edited" and nothing waits for the disk here, so the "!" checked below has
    // to come from the queue as the object is destroyed.
    recovery.Appended("!");
  }
  Check(Contents("cap.txt.recovery") == "edited!", "what was queued is written before the run ends");
  {
    RecoveryFile recovery("cap.txt", {"cap.txt.recovery"}, "", {[](std::function<void()> work) { work(); },
                                                                [] { return std::string(); }, [] {},
                                                                [](const std::string&) {}});
    recovery.Discard();
  }
  Check(Contents("cap.txt.recovery") == "<missing>" && Contents("cap.txt.recovery.new") == "<missing>",
        "a discarded recovery file is gone");
}

// The recovery text is the same in each case and the capture file differs. "old\n" is expected to
// count as continued by "old\r\nlost", so a lone LF has to match a CR LF; "other" does not match,
// and the recovery text goes to cap.txt.recovered.
void Recovering() {
  const struct {
    const char* name;
    const char* capture;  // nullptr: none
    std::string after;
    std::string kept;
  } cases[] = {{"no capture file: it becomes the capture file", nullptr, "old\r\nlost", "<missing>"},
               {"continuing the capture file: it replaces it", "old\n", "old\r\nlost", "<missing>"},
               {"not continuing it: both are kept", "other", "other", "old\r\nlost"}};
  // Each case starts without the results of the one before; deleting a file that is not there
  // fails, and that is ignored.
  for (const auto& c : cases) {
    ::DeleteFileA("cap.txt");
    ::DeleteFileA("cap.txt.recovered");
    if (c.capture) Put("cap.txt", c.capture);
    Put("cap.txt.recovery", "old\r\nlost");
    std::vector<std::string> notices;
    const auto usable =
        RecoverEarlierRuns("cap.txt", kPlaces, [&](const std::string& notice) { notices.push_back(notice); });
    Check(Contents("cap.txt") == c.after && Contents("cap.txt.recovered") == c.kept &&
              Contents("cap.txt.recovery") == "<missing>" && notices.size() == 1 && usable.size() == 1,
          std::string("recovery, ") + c.name);
  }
}

}  // namespace

int main() {
  StartWatchdog(30);
  Lock();
  Writing();
  Recovering();
  return ExitCode();
}
