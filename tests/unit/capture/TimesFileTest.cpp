// The times file on the disk: each run appends after what the earlier ones
// left, a torn end is cut off before, and nothing whole is ever lost.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "CaptureFileFolder.h"
#include "SharedText.h"
#include "capture/TimesLog.h"

namespace {

using TimesFile = CaptureFileFolder;

class TimesRun {
 public:
  TimesRun()
      : log_("cap.txt", {}, "COM1,9600,N,8,1,N", "/dev/ttyS0", [this](const std::string& text) { Told(text); }) {}

  void Receive(const std::string& bytes) { log_.Received({SharedCopy(bytes)}, {}); }
  void Note(const std::string& what) { log_.Note(what); }
  std::vector<std::string> told() {
    std::lock_guard lock(mutex_);
    return told_;
  }

 private:
  void Told(const std::string& text) {
    std::lock_guard lock(mutex_);
    told_.push_back(text);
  }

  std::mutex mutex_;
  std::vector<std::string> told_;
  TimesLog log_;
};

// The lines of the file, each with its break checked and cut off, and the
// time cut off too: "# COM1,9600,N,8,1,N /dev/ttyS0 cap.txt", "\tbytes".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its CR LF: " << text.substr(from);
      break;
    }
    std::string line = text.substr(from, end - from);
    const bool note = line.starts_with("# ");
    const std::size_t time = note ? 2 : 0;
    EXPECT_EQ(line.substr(time + 23, 1) == "+" || line.substr(time + 23, 1) == "-", true) << line;
    line.erase(time, 29 + (note ? 1 : 0));
    lines.push_back(line);
    from = end + 2;
  }
  return lines;
}

const std::string kStart = "# COM1,9600,N,8,1,N /dev/ttyS0 cap.txt";

TEST_F(TimesFile, EachRunAppendsItsLinesAndTheLastLineWithoutABreak) {
  {
    TimesRun run;
    run.Receive("one\r\ntw");
    run.Receive("o\r");
    run.Note("the device went away");
    run.Note("the device came back");
    run.Receive("\nthree");
  }
  {
    TimesRun run;
    run.Receive("four\n");
    EXPECT_EQ(run.told(), std::vector<std::string>());
  }
  EXPECT_EQ(Lines(FileBytes("cap.txt.times")),
            (std::vector<std::string>{kStart, "\tone", "\ttwo", "# the device went away", "# the device came back",
                                      "\tthree", kStart, "\tfour"}));
}

TEST_F(TimesFile, AnEndNeverFlushedIsCutOffBeforeTheNextRun) {
  { TimesRun().Receive("one\r\n"); }
  const std::string whole = FileBytes("cap.txt.times");
  // What a power cut leaves of a write that no flush followed.
  PutFileBytes("cap.txt.times", whole + std::string(7, '\0'));
  {
    TimesRun run;
    run.Receive("two\r\n");
    run.Note("the device went away");
    EXPECT_TRUE(run.told().empty() || run.told().front().find("ended in 7 bytes") != std::string::npos);
  }
  const std::string after = FileBytes("cap.txt.times");
  EXPECT_TRUE(after.starts_with(whole)) << after;
  EXPECT_EQ(Lines(after), (std::vector<std::string>{kStart, "\tone", kStart, "\ttwo", "# the device went away"}));
}

TEST_F(TimesFile, AFileTheRecordDoesNotProveIsKeptWhole) {
  { TimesRun().Receive("one\r\n"); }
  // Edited by hand: the record names other bytes now.
  const std::string edited = "# kept\r\n";
  PutFileBytes("cap.txt.times", edited);
  {
    TimesRun run;
    run.Receive("two\r\n");
  }
  const std::string after = FileBytes("cap.txt.times");
  EXPECT_TRUE(after.starts_with(edited)) << after;
  EXPECT_EQ(Lines(after.substr(edited.size())), (std::vector<std::string>{kStart, "\ttwo"}));
  // From then on the record proves it again: nothing is cut.
  { TimesRun().Receive("three\r\n"); }
  EXPECT_EQ(Lines(FileBytes("cap.txt.times").substr(edited.size())),
            (std::vector<std::string>{kStart, "\ttwo", kStart, "\tthree"}));
}

}  // namespace
