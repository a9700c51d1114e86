// Power cuts: the capture runs on omvi_crashfs, which keeps only what was
// synced; the power goes at every sync point and at random moments, and the
// next run must find the earlier text whole, every byte that reached the line
// more than a second before the cut, and no byte that was never sent.

#include "tests/e2e/Harness.h"
#include "tests/e2e/PowerCutDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The instrument's sent bytes as they grew, so a test can tell what had
// reached the line by a given moment.
class SentLog {
 public:
  explicit SentLog(fs::path file) : file_(std::move(file)), sampler_([this] { sample(); }) {}
  ~SentLog() {
    done_ = true;
    sampler_.join();
  }

  std::string sentBy(Clock::time_point moment) const {
    std::size_t size = 0;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [when, length] : samples_)
        if (when <= moment) size = length;
    }
    return all().substr(0, size);
  }
  std::string all() const { return fs::exists(file_) ? FileBytes(file_) : ""; }

 private:
  void sample() {
    while (!done_) {
      const auto when = Clock::now();
      std::error_code missing;
      const auto size = fs::file_size(file_, missing);
      {
        std::lock_guard lock(mutex_);
        samples_.emplace_back(when, missing ? 0 : size);
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  fs::path file_;
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::size_t>> samples_;
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

// Where the capture file and the disk are, what is there before the run, and
// the text the next run must find whole.
struct Setting {
  const char* name;
  std::string captureFile;  // relative to the work folder
  bool freshStateFolder;    // the recovery file goes to a state folder the run creates
  std::string captureText;
  std::string leftoverRecovery;  // a dead run's recovery file; empty: none
  std::string earlier;
};

const Setting onTheDisk{"CaptureFileOnTheDisk", "cap.txt", false, "old\n", "", "old\r\n"};
// The capture file's folder takes no new file from the user.
const Setting freshStateFolder{"RecoveryFileInAFreshStateFolder", "data/cap.txt", true, "old\n", "", "old\r\n"};
const Setting recovering{"RecoveringADeadRun", "cap.txt", false, "old\n", "old\r\nlost\r\n", "old\r\nlost\r\n"};

Setting bigCaptureFile() {
  std::string text = "old\n", loaded = "old\r\n";
  for (int line = 0; line < 100'000; ++line) {
    text += "0001;+12.5;V\n";
    loaded += "0001;+12.5;V\r\n";
  }
  return {"BigCaptureFile", "cap.txt", false, text, "", loaded};
}

class PowerCut : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = PowerCutDisk::unavailable(); !why.empty()) GTEST_SKIP() << "no FUSE here: " << why;
  }

  // The sandbox as the setting needs it; returns the folder the disk covers.
  fs::path prepare(Sandbox& sandbox, const Setting& setting) {
    if (!setting.leftoverRecovery.empty())
      PutFileBytes(sandbox / (setting.captureFile + ".recovery"), setting.leftoverRecovery);
    if (!setting.freshStateFolder) {
      PutFileBytes(sandbox / setting.captureFile, setting.captureText);
      return sandbox.work();
    }
    sandbox.openToEveryone();
    fs::create_directory(sandbox / "data");
    PutFileBytes(sandbox / setting.captureFile, setting.captureText);
    fs::permissions(sandbox / setting.captureFile, fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read | fs::perms::group_write |
                                                       fs::perms::others_read | fs::perms::others_write);
    const fs::path state = sandbox.root() / "state";
    fs::create_directory(state);
    fs::permissions(state, fs::perms::all);
    return state;
  }

  Program::Options options(const Setting& setting, const DevSim& device) {
    if (setting.freshStateFolder) fs::permissions(device.device(), fs::perms::all);
    Env env = timesEnv();
    env.emplace_back("OMVI_COM1", device.device());
    return {.env = env, .unprivileged = setting.freshStateFolder};
  }

  // OMVI_TIMESTAMPS=1 for every run, where the test asks for the times file.
  bool timestamps_ = false;
  Env timesEnv() const { return timestamps_ ? Env{{"OMVI_TIMESTAMPS", "1"}} : Env{}; }

  // A capture of 40 lines in 2 s, then the idle timeout and the end of
  // capture; `cutWhen` cuts the power, the program dies with it.
  struct Cut {
    std::string sentLongBefore;  // more than a second before the cut
    std::string sentInAll;
  };
  Cut captureUntilCut(Sandbox& sandbox, PowerCutDisk& disk, const Setting& setting,
                      const std::function<void(Program&, DevSim&)>& cutWhen) {
    const fs::path sent = sandbox.newLogPath("sent");
    DevSim device(sandbox, {"--count", "40", "--interval", "50", "--sent", sent.string()});
    SentLog log(sent);
    Program program(sandbox, {"COM1,9600,N,8,1,N", setting.captureFile}, options(setting, device));
    cutWhen(program, device);
    program.kill();
    // A cut before the port opened leaves the instrument waiting: it goes.
    if (!device.received().empty()) device.waitForEnd();
    return {log.sentBy(disk.cutTime() - 1s), log.all()};
  }

  // The next run on the surviving disk.
  std::string nextRun(Sandbox& sandbox, const Setting& setting) {
    EXPECT_EQ(
        quietRun(sandbox, setting.captureFile, {.env = timesEnv(), .unprivileged = setting.freshStateFolder}).status,
        exitedWithZero);
    return FileBytes(sandbox / setting.captureFile);
  }

  void expectWhole(const Setting& setting, const std::string& text, const Cut& cut) {
    ASSERT_TRUE(text.starts_with(setting.earlier))
        << "earlier text lost: " << testing::PrintToString(text.substr(0, 200));
    const std::string arrived = text.substr(setting.earlier.size());
    EXPECT_TRUE(arrived.starts_with(cut.sentLongBefore))
        << "lost what reached the line more than a second before the cut: had " << testing::PrintToString(arrived)
        << ", sent by then " << testing::PrintToString(cut.sentLongBefore);
    EXPECT_TRUE(cut.sentInAll.starts_with(arrived)) << "holds bytes never sent: " << testing::PrintToString(arrived)
                                                    << ", sent " << testing::PrintToString(cut.sentInAll);
  }

  // The times file after the next run: whole lines only, each a line that
  // was sent, in order, every one sent more than a second before the cut
  // among them; the two runs' lines of their own.
  void expectWholeTimes(Sandbox& sandbox, const Setting& setting, const Cut& cut) {
    if (!timestamps_) return;
    const std::string times = FileBytes(sandbox / (setting.captureFile + ".times"));
    std::string received;
    int runs = 0;
    for (std::size_t from = 0; from < times.size();) {
      const std::size_t end = times.find("\r\n", from);
      ASSERT_NE(end, std::string::npos) << "a torn line: " << testing::PrintToString(times.substr(from));
      const std::string line = times.substr(from, end - from);
      from = end + 2;
      if (line.starts_with("# ")) {
        ++runs;
        continue;
      }
      ASSERT_TRUE(line.size() >= 30 && line[29] == '\t')
          << "not a line of the times file: " << testing::PrintToString(line);
      received += line.substr(30) + "\r\n";
    }
    // The first run's own line is lost only with a cut before its first flush.
    EXPECT_GE(runs, 1) << times;
    EXPECT_LE(runs, 2) << times;
    EXPECT_TRUE(times.ends_with("cap.txt\r\n")) << "the next run's line comes last: " << times;
    EXPECT_TRUE(cut.sentInAll.starts_with(received)) << "holds lines never sent: " << testing::PrintToString(received);
    const std::string longBefore = cut.sentLongBefore.substr(0, cut.sentLongBefore.rfind('\n') + 1);
    EXPECT_TRUE(received.starts_with(longBefore))
        << "lost lines sent more than a second before the cut: had " << testing::PrintToString(received);
  }

  // The sync calls of a whole run on the disk without a cut.
  long syncsOfAWholeRun(const Setting& setting) {
    Sandbox sandbox;
    PowerCutDisk disk(sandbox, prepare(sandbox, setting), {});
    DevSim device(sandbox, {"--count", "40", "--interval", "50"});
    Program program(sandbox, {"COM1,9600,N,8,1,N", setting.captureFile}, options(setting, device));
    EXPECT_EQ(program.waitForExit(), exitedWithZero);
    device.waitForEnd();
    return disk.syncCount();
  }

  void cutAtEverySyncPoint(const Setting& setting) {
    const long syncs = syncsOfAWholeRun(setting);
    ASSERT_GT(syncs, 0);
    for (long point = 1; point <= syncs; ++point) {
      SCOPED_TRACE(testing::Message() << "power cut at the end of sync call " << point << " of " << syncs);
      Sandbox sandbox;
      PowerCutDisk disk(sandbox, prepare(sandbox, setting), {.cutAfterSync = point});
      const Cut cut = captureUntilCut(sandbox, disk, setting, [&](Program& program, DevSim&) {
        // A run whose timing brings fewer syncs ends without the cut: cut then.
        if (!disk.waitForCut(15s)) {
          program.waitForExit();
          disk.cut();
        }
      });
      disk.mount({});
      expectWhole(setting, nextRun(sandbox, setting), cut);
      expectWholeTimes(sandbox, setting, cut);
    }
  }

  // Cuts at moments drawn from [0, spread) after `from` happened; `remount`
  // is how what survived is mounted for the next run.
  void cutAtRandomMoments(const Setting& setting, PowerCutDisk::Options mountOptions, int cuts,
                          std::chrono::milliseconds spread, const std::function<void(Program&, DevSim&)>& from,
                          PowerCutDisk::Options remount = {}) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int round = 0; round < cuts; ++round) {
      const auto delay = std::chrono::milliseconds(random() % static_cast<unsigned>(spread.count()));
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", cut " << delay.count() << " ms in");
      Sandbox sandbox;
      PowerCutDisk disk(sandbox, prepare(sandbox, setting), mountOptions);
      const Cut cut = captureUntilCut(sandbox, disk, setting, [&](Program& program, DevSim& device) {
        from(program, device);
        std::this_thread::sleep_for(delay);
        disk.cut();
      });
      disk.mount(remount);
      expectWhole(setting, nextRun(sandbox, setting), cut);
      expectWholeTimes(sandbox, setting, cut);
    }
  }
};

void startSequenceSent(Program&, DevSim& device) {
  ASSERT_TRUE(waitUntil([&] { return device.received().starts_with(startSequence); }, 20s));
}

TEST_F(PowerCut, AtEverySyncPointOfACapture) { cutAtEverySyncPoint(onTheDisk); }

TEST_F(PowerCut, AtEverySyncPointOfARecovery) { cutAtEverySyncPoint(recovering); }

TEST_F(PowerCut, AtEverySyncPointWithTheRecoveryFileInAFreshStateFolder) { cutAtEverySyncPoint(freshStateFolder); }

TEST_F(PowerCut, AtRandomMomentsOfACapture) { cutAtRandomMoments(onTheDisk, {}, 5, 2500ms, startSequenceSent); }

TEST_F(PowerCut, AtRandomMomentsOfACaptureWithAZeroFilledTail) {
  cutAtRandomMoments(onTheDisk, {.zeroTail = true}, 5, 2500ms, startSequenceSent);
}

// The records prove the bytes, not the inode numbers, which a remount of
// exFAT or vfat, a copy or a restore hands out afresh.
TEST_F(PowerCut, AtRandomMomentsWithAZeroFilledTailRemountedWithNewInodeNumbers) {
  cutAtRandomMoments(onTheDisk, {.zeroTail = true}, 5, 2500ms, startSequenceSent, {.newInodes = true});
}

// The times file beside the capture file keeps whole lines, also where the
// cut leaves zeros for what was not flushed.
TEST_F(PowerCut, AtEverySyncPointOfACaptureWithTheTimesFile) {
  timestamps_ = true;
  cutAtEverySyncPoint(onTheDisk);
}

TEST_F(PowerCut, AtRandomMomentsOfACaptureWithTheTimesFileAndAZeroFilledTail) {
  timestamps_ = true;
  cutAtRandomMoments(onTheDisk, {.zeroTail = true}, 5, 2500ms, startSequenceSent);
}

TEST_F(PowerCut, AtRandomMomentsOfARecovery) {
  cutAtRandomMoments(recovering, {}, 5, 300ms, [](Program&, DevSim&) {});
}

TEST_F(PowerCut, AtRandomMomentsWithTheRecoveryFileInAFreshStateFolder) {
  cutAtRandomMoments(freshStateFolder, {}, 5, 2500ms, startSequenceSent);
}

// Stop during the capture of a 1.4 MB file: the cut falls within its write.
TEST_F(PowerCut, AtRandomMomentsOfAnEndOfCaptureWrite) {
  cutAtRandomMoments(bigCaptureFile(), {}, 5, 300ms, [](Program& program, DevSim& device) {
    startSequenceSent(program, device);
    std::this_thread::sleep_for(1200ms);
    program.signal(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return device.received().find(stopSequence) != std::string::npos; }, 20s));
  });
}

// A disk that writes 256 KiB a second: the recovery file's first fill with a
// 1.4 MB capture file waits seconds for its flush.
constexpr unsigned long long kSlowDisk = 256 * 1024;

// Lines that arrive during the fill reach the disk within a second all the
// same: the program is killed, and the power goes, more than a second after
// the last one, while the fill still waits. The journal's record proves its
// bytes also when the remount numbers the files afresh.
TEST_F(PowerCut, DuringTheSlowFillOfALargeRecoveryFile) {
  for (const bool newInodes : {false, true}) {
    SCOPED_TRACE(newInodes ? "remounted with new inode numbers" : "remounted as it was");
    const Setting setting = bigCaptureFile();
    Sandbox sandbox;
    PowerCutDisk disk(sandbox, prepare(sandbox, setting), {.slowSync = kSlowDisk});
    const fs::path sent = sandbox.newLogPath("sent");
    DevSim device(sandbox, {"--count", "4", "--interval", "300", "--sent", sent.string()});
    SentLog log(sent);
    Program program(sandbox, {"COM1,9600,N,8,1,N", setting.captureFile}, options(setting, device));
    ASSERT_TRUE(waitUntil([&] { return std::ranges::count(log.all(), '\n') == 4; }, 20s));
    std::this_thread::sleep_for(1300ms);
    ASSERT_FALSE(fs::exists(sandbox / (setting.captureFile + ".recovery"))) << "the fill was done before the cut";
    // Killed first, so that the run cannot go on elsewhere once its disk is gone.
    program.kill();
    disk.cut();
    device.waitForEnd();
    disk.mount({.newInodes = newInodes});
    const Cut cut{log.sentBy(disk.cutTime() - 1s), log.all()};
    ASSERT_EQ(std::ranges::count(cut.sentLongBefore, '\n'), 4);
    expectWhole(setting, nextRun(sandbox, setting), cut);
  }
}

// The cut falls before, during or after the fill takes over from the journal
// what arrived, or during the end of capture's slow write.
TEST_F(PowerCut, AtRandomMomentsOfASlowFill) {
  cutAtRandomMoments(bigCaptureFile(), {.slowSync = kSlowDisk}, 5, 7000ms, startSequenceSent);
}

}  // namespace
}  // namespace e2e
