// The real window, built by the real application object, headless.
#include <gtest/gtest.h>
#include <algorithm>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "testbed/FileBytes.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/ScratchFolder.h"
#include "tests/unit/app/WindowFixture.h"
#include "ui/TApplication.h"

namespace fs = std::filesystem;

namespace {

// The instrument on COM1, played by the test on a pseudo-terminal.
class Instrument {
 public:
  void Send(const std::string& bytes) { line_.Write(bytes); }
  // Everything the program sent so far, waiting up to `ms` for the first byte.
  std::string Received(int ms) {
    std::string got = line_.Read(1, std::chrono::milliseconds(ms));
    if (got.empty()) return got;
    while (true) {
      const std::string more = line_.Read(1, std::chrono::milliseconds(50));
      if (more.empty()) return got;
      got += more;
    }
  }

 private:
  PseudoTerminal line_{1};
};

// The window of WindowDesignTest.cpp, with a state folder of the test's own.
class Window : public WindowDesign {
 protected:
  void SetUp() override {
    WindowDesign::SetUp();
    // Whatever a run puts into the user's state folder stays in the test's own.
    setenv("XDG_STATE_HOME", (folder_->Path() / "state").c_str(), 1);
  }
};

// Its design and start-up: WindowDesignTest.cpp, on both systems.

// Closing the window saves what was captured, as Stop does.
TEST_F(Window, ClosingTheWindowEndsTheCaptureFirst) {
  Instrument instrument;
  PutFileBytes("cap.txt", "old\n");
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");
  instrument.Send("1.23 V\r\n");

  TTimer closer;
  closer.SetInterval(1000);
  closer.SetOnTimer([](TObject*) { Form1->Close(); });
  app_->Run();

  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r");
  EXPECT_EQ(FileBytes("cap.txt"), "old\r\n1.23 V\r\n");
  EXPECT_EQ(FileBytes("cap.BAK"), "old\n");
}

// The recovery file follows arrivals and a person's edits while the capture
// runs, and goes once the capture file is written.
TEST_F(Window, RecoveryFileFollowsArrivalsAndEdits) {
  Instrument instrument;
  PutFileBytes("cap.txt", "old\n");
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");
  instrument.Send("1.23 V\r\n");

  int step = 0;
  TTimer watch;
  watch.SetInterval(20);
  watch.SetOnTimer([&](TObject*) {
    const std::string recovered = FileBytesIfAny("cap.txt.recovery").value_or("");
    if (step == 0 && recovered == "old\r\n1.23 V\r\n") {
      Form1->Memo1->SetCaret(0);
      Form1->Memo1->TypeText("typed ");
      step = 1;
    } else if (step == 1 && recovered == "typed old\r\n1.23 V\r\n") {
      step = 2;
      Form1->bt_stop->Click();
    }
  });
  app_->Run();

  EXPECT_EQ(step, 2);
  EXPECT_EQ(FileBytes("cap.txt"), "typed old\r\n1.23 V\r\n");
  EXPECT_FALSE(fs::exists("cap.txt.recovery"));
  EXPECT_FALSE(fs::exists("cap.txt.lock"));
}

// What a write into a folder that is not there says: the message, then the
// file, the system's reason and what would help.
std::string kMissingFolder() {
  return "Datei missing/cap.txt kann nicht erstellt werden.\ncannot create " +
         (fs::current_path() / "missing/cap.txt").string() + ": No such file or directory; its folder does not exist\n";
}

TEST_F(Window, StopAfterAFailedWriteKeepsThePortOpenAndCanBeRepeated) {
  Instrument instrument;
  fs::create_directory("cap.txt.d");
  Start({"COM1,9600,N,8,1,N", "missing/cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");

  testing::internal::CaptureStderr();
  Form1->bt_stop->Click();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kMissingFolder());
  EXPECT_FALSE(app_->Terminated());
  EXPECT_TRUE(Form1->AfComPort1->Opened());
  EXPECT_FALSE(Form1->Timer1->Running());

  fs::create_directory("missing");
  Form1->bt_stop->Click();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(Form1->AfComPort1->Opened());
  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r\x1b\x03\r");
  EXPECT_EQ(FileBytes("missing/cap.txt"), "");

  // A second Stop before the program ends writes the same text again and
  // sends nothing.
  fs::remove("missing/cap.txt");
  Form1->bt_stop->Click();
  EXPECT_TRUE(fs::exists("missing/cap.txt"));
  EXPECT_EQ(instrument.Received(300), "");
}

// After a stop of the process the idle timer is overdue while the input that
// came meanwhile still waits: it is taken, and the countdown starts again.
TEST_F(Window, IdleTimeoutTakesWaitingInputInsteadOfEnding) {
  Instrument instrument;
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");
  instrument.Send("late\r\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Form1->AfComPort1->InputWaiting() && std::chrono::steady_clock::now() < deadline) usleep(1000);

  Form1->Timer1Timer(Form1->Timer1.get());

  EXPECT_FALSE(app_->Terminated());
  EXPECT_TRUE(Form1->Timer1->Running());
  // Input still in the kernel arrives through the loop, before this Stop.
  TTimer stopper;
  stopper.SetInterval(500);
  stopper.SetOnTimer([](TObject*) { Form1->bt_stop->Click(); });
  app_->Run();
  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r");
  EXPECT_EQ(FileBytes("cap.txt"), "late\r\n");
}

// After a failed write the next signal tries the end of capture again, as a
// second Stop would.
TEST_F(Window, SignalEndsTheCaptureAndTriesAgainAfterAFailedWrite) {
  Instrument instrument;
  Start({"COM1,9600,N,8,1,N", "missing/cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");

  testing::internal::CaptureStderr();
  ASSERT_EQ(raise(SIGTERM), 0);
  app_->HandleTerminateSignal();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kMissingFolder());
  EXPECT_FALSE(app_->Terminated());

  fs::create_directory("missing");
  ASSERT_EQ(raise(SIGTERM), 0);
  app_->HandleTerminateSignal();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(FileBytes("missing/cap.txt"), "");
  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r\x1b\x03\r");
}

// A signal that comes before start-up reaches the capture file ends the
// program with nothing touched and no port opened.
TEST_F(Window, SignalBeforeTheLoadTouchesNothing) {
  Instrument instrument;
  PutFileBytes("cap.txt", "old\n");
  MakeApplication({"COM1,9600,N,8,1,N", "cap.txt"});
  ASSERT_EQ(raise(SIGTERM), 0);

  app_->CreateForm(Form1);

  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(Form1->AfComPort1->Opened());
  EXPECT_EQ(Form1->Memo1->Text(), "");
  app_->Run();
  EXPECT_EQ(instrument.Received(300), "");
  EXPECT_EQ(FileBytes("cap.txt"), "old\n");
  EXPECT_FALSE(fs::exists("cap.BAK"));
}

// A capture file that exists but cannot be loaded has no backup copy, so the
// end of capture must not write over it. As root every permission allows the
// read, so the file here is one whose every read fails.
// A port that cannot be opened leaves the run its recovery file all the same:
// what is typed meanwhile reaches the disk, and the end of capture writes it.
TEST_F(Window, AFailedPortOpenKeepsTheRecoveryFileLikeAnyRun) {
  setenv("OMVI_COM1", (folder_->Path() / "no-such-device").c_str(), 1);
  PutFileBytes("cap.txt", "old\n");
  testing::internal::CaptureStderr();
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Form1->AfComPort1->Opened());

  bool typed = false;
  bool onDisk = false;
  TTimer watch;
  watch.SetInterval(20);
  watch.SetOnTimer([&](TObject*) {
    const std::string recovered = FileBytesIfAny("cap.txt.recovery").value_or("");
    if (!typed && recovered == "old\r\n" && fs::exists("cap.BAK")) {
      Form1->Memo1->SetCaret(0);
      Form1->Memo1->TypeText("typed ");
      typed = true;
    } else if (typed && recovered == "typed old\r\n") {
      onDisk = true;
    }
  });
  app_->Run();

  EXPECT_TRUE(onDisk);
  EXPECT_EQ(FileBytes("cap.txt"), "typed old\r\n");
  EXPECT_EQ(FileBytes("cap.BAK"), "old\n");
}

TEST_F(Window, NeverWritesOverACaptureFileThatCouldNotBeLoaded) {
  Instrument instrument;
  testing::internal::CaptureStderr();
  Start({"COM1,9600,N,8,1,N", "/proc/self/mem"});
  // After the notice that /proc/self takes no recovery file, the message and
  // what the system said of the read.
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string told = "takes no new file; the recovery file of the capture on COM1 goes to " +
                           (folder_->Path() / "state" / "omvi_32").string() +
                           "\nDatei /proc/self/mem kann nicht ge\u00f6ffnet werden.\ncannot read /proc/self/mem: ";
  EXPECT_NE(said.find(told), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin() + static_cast<std::ptrdiff_t>(said.find(told)), said.end(), '\n'), 3) << said;
  // Start-up stopped at the load: no summary, no port.
  EXPECT_EQ(Form1->StatusBar1->SimpleText(), "no connection");
  EXPECT_FALSE(Form1->AfComPort1->Opened());
  EXPECT_EQ(instrument.Received(300), "");

  testing::internal::CaptureStderr();
  Form1->bt_stop->Click();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(app_->Terminated());
}

}  // namespace
