// The real window, built by the real application object, headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "ui/TApplication.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A pseudo-terminal standing in for the instrument on COM1.
class Instrument {
 public:
  Instrument() {
    char name[256];
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) ADD_FAILURE() << "openpty failed";
    path_ = name;
  }
  ~Instrument() {
    close(master_);
    close(slave_);
  }
  const std::string& path() const { return path_; }
  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything the program sent so far, waiting up to `ms` for the first byte.
  std::string Received(int ms) {
    std::string got;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? ms : 50) > 0 && (p.revents & POLLIN)) {
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("omvi-window-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    setenv("OMVI_BOX_TIMEOUT_MS", "100", 1);
    // Whatever a run puts into the user's state folder stays in the test's own.
    setenv("XDG_STATE_HOME", (dir_.string() + "-state").c_str(), 1);
  }
  void TearDown() override {
    app_.reset();
    Form1 = nullptr;
    CaptureFileName.clear();
    fs::current_path(previous_);
    fs::remove_all(dir_);
    fs::remove_all(dir_.string() + "-state");
    unsetenv("OMVI_COM1");
  }

  // Builds the application object with these arguments, then the window as
  // the program does.
  void MakeApplication(std::vector<std::string> args) {
    args.insert(args.begin(), "omvi_32");
    args_ = std::move(args);
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    app_ = std::make_unique<TApplication>(static_cast<int>(argv_.size()), argv_.data());
  }
  void Start(std::vector<std::string> args) {
    MakeApplication(std::move(args));
    app_->CreateForm(Form1);
  }

  fs::path dir_, previous_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<TApplication> app_;
};

// Its design and start-up: WindowDesignTest.cpp, on both systems.

// Closing the window saves what was captured, as Stop does.
TEST_F(Window, ClosingTheWindowEndsTheCaptureFirst) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  WriteFile("cap.txt", "old\n");
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");
  instrument.Send("1.23 V\r\n");

  TTimer closer;
  closer.SetInterval(1000);
  closer.SetOnTimer([](TObject*) { Form1->Close(); });
  app_->Run();

  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r");
  EXPECT_EQ(ReadFile("cap.txt"), "old\r\n1.23 V\r\n");
  EXPECT_EQ(ReadFile("cap.BAK"), "old\n");
}

// The recovery file follows arrivals and a person's edits while the capture
// runs, and goes once the capture file is written.
TEST_F(Window, RecoveryFileFollowsArrivalsAndEdits) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  WriteFile("cap.txt", "old\n");
  Start({"COM1,9600,N,8,1,N", "cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");
  instrument.Send("1.23 V\r\n");

  int step = 0;
  TTimer watch;
  watch.SetInterval(20);
  watch.SetOnTimer([&](TObject*) {
    const std::string recovered = ReadFile("cap.txt.recovery");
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
  EXPECT_EQ(ReadFile("cap.txt"), "typed old\r\n1.23 V\r\n");
  EXPECT_FALSE(fs::exists("cap.txt.recovery"));
  EXPECT_FALSE(fs::exists("cap.txt.lock"));
}

TEST_F(Window, StopAfterAFailedWriteKeepsThePortOpenAndCanBeRepeated) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  fs::create_directory("cap.txt.d");
  Start({"COM1,9600,N,8,1,N", "missing/cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");

  testing::internal::CaptureStderr();
  Form1->bt_stop->Click();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Datei missing/cap.txt kann nicht erstellt werden.\n");
  EXPECT_FALSE(app_->Terminated());
  EXPECT_TRUE(Form1->AfComPort1->Opened());
  EXPECT_FALSE(Form1->Timer1->Running());

  fs::create_directory("missing");
  Form1->bt_stop->Click();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(Form1->AfComPort1->Opened());
  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r\x1b\x03\r");
  EXPECT_EQ(ReadFile("missing/cap.txt"), "");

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
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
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
  EXPECT_EQ(ReadFile("cap.txt"), "late\r\n");
}

// After a failed write the next signal tries the end of capture again, as a
// second Stop would.
TEST_F(Window, SignalEndsTheCaptureAndTriesAgainAfterAFailedWrite) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  Start({"COM1,9600,N,8,1,N", "missing/cap.txt"});
  EXPECT_EQ(instrument.Received(5000), "\x1b\x02\r");

  testing::internal::CaptureStderr();
  ASSERT_EQ(raise(SIGTERM), 0);
  app_->HandleTerminateSignal();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Datei missing/cap.txt kann nicht erstellt werden.\n");
  EXPECT_FALSE(app_->Terminated());

  fs::create_directory("missing");
  ASSERT_EQ(raise(SIGTERM), 0);
  app_->HandleTerminateSignal();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(ReadFile("missing/cap.txt"), "");
  EXPECT_EQ(instrument.Received(1000), "\x1b\x03\r\x1b\x03\r");
}

// A signal that comes before start-up reaches the capture file ends the
// program with nothing touched and no port opened.
TEST_F(Window, SignalBeforeTheLoadTouchesNothing) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  WriteFile("cap.txt", "old\n");
  MakeApplication({"COM1,9600,N,8,1,N", "cap.txt"});
  ASSERT_EQ(raise(SIGTERM), 0);

  app_->CreateForm(Form1);

  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(Form1->AfComPort1->Opened());
  EXPECT_EQ(Form1->Memo1->Text(), "");
  app_->Run();
  EXPECT_EQ(instrument.Received(300), "");
  EXPECT_EQ(ReadFile("cap.txt"), "old\n");
  EXPECT_FALSE(fs::exists("cap.BAK"));
}

// A capture file that exists but cannot be loaded has no backup copy, so the
// end of capture must not write over it. As root every permission allows the
// read, so the file here is one whose every read fails.
TEST_F(Window, NeverWritesOverACaptureFileThatCouldNotBeLoaded) {
  Instrument instrument;
  setenv("OMVI_COM1", instrument.path().c_str(), 1);
  testing::internal::CaptureStderr();
  Start({"COM1,9600,N,8,1,N", "/proc/self/mem"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Datei /proc/self/mem kann nicht ge\u00f6ffnet werden.\n");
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
