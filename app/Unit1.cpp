#include "app/Unit1.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include "capture/CaptureFile.h"
#include "capture/CaptureRun.h"
#include "capture/EarlierRuns.h"
#include "capture/KeptCopy.h"
#include "capture/TextCapacity.h"
#include "commandline/PortSettingsArgument.h"
#include "commandline/PortSummary.h"
#include "commandline/UsageText.h"
#include "system/FileSystem.h"
#include "system/ResolvedCaptureFile.h"
#include "ui/Boxes.h"
#include "ui/TApplication.h"

TForm1* Form1 = nullptr;
std::string CaptureFileName;

namespace {

const char* const kCapacityMessage = "Text überschreitet Memo-Kapazität";

void Report(const std::string& text) { WriteBoxTextToStandardError(text); }

}  // namespace

TForm1::TForm1() {
  SetCaption("OMVI-Data over RS232");
  SetFont("MS Sans Serif", 8);
  SetBounds(192, 107, 579, 521);
  SetClientSize(571, 494);

  StatusBar1 = std::make_unique<TStatusBar>(this);
  StatusBar1->SetBounds(0, 473, 571, 21);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->SetSimpleText("no connection");

  bt_stop = std::make_unique<TButton>(this);
  bt_stop->SetBounds(432, 440, 129, 25);
  bt_stop->SetCaption("Stop");
  bt_stop->SetTabOrder(1);
  bt_stop->OnClick = [this](TObject* Sender) { bt_stopClick(Sender); };

  Memo1 = std::make_unique<TMemo>(this);
  Memo1->SetBounds(8, 8, 553, 425);
  Memo1->SetTabOrder(2);
  Memo1->SetCapacity(TextCapacity(Memo1->Capacity()));

  // Enabled by design: the countdown runs from here, before start-up.
  Timer1 = std::make_unique<TTimer>();
  Timer1->SetInterval(kIdleTimeoutMs);
  Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });

  AfComPort1 =
      std::make_unique<TAfComPort>(UiHooks{[](std::function<void()> work) { Application->Queue(std::move(work)); },
                                           [](bool busy) { Application->ShowBusy(busy); }});
  AfComPort1->ComNumber = 1;
  AfComPort1->Stopbits = sbTwo;
  AfComPort1->OnDataRecived = [this](TAfComPort* Sender, std::uint32_t Count) { AfComPort1DataRecived(Sender, Count); };

  Application->OnTerminateSignal = [this](TObject* Sender) { ApplicationTerminateSignal(Sender); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

void TForm1::FormCreate(TObject*) {
  const std::string settings = Application->ParamStr(1);
  if (settings.empty()) return StartupMessage(UsageText());
  std::string rejection;
  try {
    rejection = ApplySettingsArgument(settings, *AfComPort1);
  } catch (const EConvertError& e) {
    // Nothing has been touched yet; end as after a start-up message.
    Timer1->SetEnabled(false);
    Application->ShowException(e.what());
    Application->Terminate();
    return;
  }
  if (!rejection.empty()) return StartupMessage(rejection);

  const std::string fileName = Application->ParamStr(2);
  if (fileName.empty()) return StartupMessage(UsageText());
  CaptureFileName = fileName;

  // A request to end that came during start-up is taken before each step that
  // touches something: the file, then the port.
  Application->HandleTerminateSignal();
  if (Application->Terminated()) return;
  if (!TakeCaptureFile()) return StartupMessage("Capture file " + CaptureFileName + " is in use by another run");
  LoadCaptureFile();
  ShowPortSummary();

  Application->HandleTerminateSignal();
  if (Application->Terminated()) return;
  AfComPort1->SetOpened(true);
  if (AfComPort1->Opened()) AfComPort1->SendText(kStartSequence);
  // The recovery file starts from the text as it stands by now: its fill of
  // a large text need not hold the start sequence back.
  StartRecoveryFile();
  // Already counting since the window was built; this does not restart it.
  Timer1->SetEnabled(true);
}

void TForm1::StartupMessage(const std::string& text) {
  Timer1->SetEnabled(false);
  ShowMessage(text);
  Application->Terminate();
}

// One run per capture file, and what a run that died left recovered first.
bool TForm1::TakeCaptureFile() {
  const auto places = RecoveryPlaces(ResolveCaptureFile(CaptureFileName).path);
  if (!TakeRunLock(places, runLock_)) return false;
  recoveryNames_ = RecoverEarlierRuns(CaptureFileName, places, Report);
  return true;
}

void TForm1::LoadCaptureFile() {
  captureFileReached_ = true;
  RemoveLeftoverTemporaryFiles(CaptureFileName);
  if (CaptureFileExists(CaptureFileName)) {
    captureFileUnloaded_ = true;
    if (file_system::FileSize(CaptureFileName) > static_cast<long long>(Memo1->Capacity()))
      throw std::runtime_error(kCapacityMessage);
    {
      // Read straight into the text area, and closed before the move.
      CaptureFileReader file(CaptureFileName);
      Memo1->Load(file.Size(), [&file](char* into, std::size_t room) { return file.Read(into, room); });
    }
    captureFileUnloaded_ = false;
    Memo1->CaretToEnd();
    Memo1->ScrollCaret();
    movedAside_ = false;
  }
}

// The capture file goes to its backup copy once the recovery file holds its
// text, so that a run killed before then leaves it where it was.
void TForm1::StartRecoveryFile() {
  if (!RecoveryFileWanted()) return MoveCaptureFileAside();
  recovery_ = std::make_unique<RecoveryFile>(
      CaptureFileName, recoveryNames_, Memo1->Buffer().Snapshot(),
      RecoveryFile::Hooks{[](std::function<void()> work) { Application->Queue(std::move(work)); },
                          [this] { return CaptureText(); }, [this] { MoveCaptureFileAside(); }, Report});
  Memo1->OnAppended = [this](std::string_view bytes) { recovery_->Appended(bytes); };
  Memo1->OnEdited = [this] { recovery_->Edited(); };
}

void TForm1::MoveCaptureFileAside() {
  if (movedAside_) return;
  movedAside_ = true;
  MoveToBackup(CaptureFileName);
}

std::string TForm1::CaptureText() const { return Memo1->Text() + overflow_; }

bool TForm1::EnsureCaptureTextOnDisk() { return recovery_ && recovery_->EnsureOnDisk(); }

void TForm1::bt_stopClick(TObject*) { EndOfCapture(); }

// Input that waits unread is no silence (the process was stopped, or busy):
// it is taken and the countdown starts again.
void TForm1::Timer1Timer(TObject*) {
  if (AfComPort1->InputWaiting()) return AfComPort1DataRecived(AfComPort1.get(), 0);
  EndOfCapture();
}

// A signal ends the run like Stop, with what the port holds taken first.
// Before start-up has reached the capture file there is nothing to keep.
void TForm1::ApplicationTerminateSignal(TObject*) {
  if (Application->Terminated()) return;
  if (!captureFileReached_) return Application->Terminate();
  TakeArrival(AfComPort1->ReadReceived());
  EndOfCapture();
}

// Closing the window saves the capture like Stop; the end of capture then
// ends the program, or keeps the window open when the write fails.
void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = Application->Terminated();
  if (!CanClose) EndOfCapture();
}

namespace {

// Signals that come while the end of capture runs must not run it again, nor
// cut it short: they are forgotten when it ends, whether it succeeds or fails.
class IgnoreTerminateSignals {
 public:
  IgnoreTerminateSignals() = default;
  ~IgnoreTerminateSignals() { Application->DiscardTerminateSignals(); }
  IgnoreTerminateSignals(const IgnoreTerminateSignals&) = delete;
  IgnoreTerminateSignals& operator=(const IgnoreTerminateSignals&) = delete;
};

}  // namespace

void TForm1::EndOfCapture() {
  const IgnoreTerminateSignals duringTheEnd;
  Timer1->SetEnabled(false);
  if (AfComPort1->Opened()) AfComPort1->SendText(kStopSequence);
  if (!captureFileUnloaded_) {
    if (recovery_) recovery_->WaitInPlace();
    MoveCaptureFileAside();
    std::vector<std::string_view> pieces = Memo1->Buffer().Pieces();
    pieces.push_back(overflow_);
    if (WriteCaptureFileOrKeepText(pieces) && recovery_) recovery_->Discard();
  }
  std::this_thread::sleep_for(kPauseBeforeClose);
  AfComPort1->SetOpened(false);
  Application->Terminate();
}

// Headless, no Stop will come to try again: the failure is told, the text made
// sure on disk (the recovery file, else a copy in the state folder), and the
// run ends with exit code 1 for cron or the service manager. With a display
// the failure is thrown, for the error box.
bool TForm1::WriteCaptureFileOrKeepText(std::span<const std::string_view> pieces) {
  try {
    WriteCaptureFile(CaptureFileName, pieces);
    return true;
  } catch (const std::exception& failure) {
    if (!Application->Headless()) throw;
    Application->ShowException(failure.what());
  }
  std::string kept;
  if (EnsureCaptureTextOnDisk()) {
    // The recovery file is the first of its names that could be made.
    for (const std::string& name : recoveryNames_)
      if (CaptureFileExists(name)) {
        kept = name;
        break;
      }
  } else {
    kept = KeepCopyInStateFolder(CaptureFileName, pieces);
  }
  WriteBoxTextToStandardError(kept.empty() ? "The capture text could not be kept anywhere"
                                           : "The capture text is kept in " + kept);
  Application->ExitCode = 1;
  return false;
}

void TForm1::AfComPort1DataRecived(TAfComPort*, std::uint32_t) {
  Timer1->SetEnabled(false);
  if (!TakeArrival(AfComPort1->ReadReceived())) {
    if (!overflowing_) {
      Memo1->CaretToEnd();
      Memo1->ScrollCaret();
    }
    if (!capacityEnding_) Timer1->SetEnabled(true);
    return;
  }
  // The text area takes no more: one message says why, then the end of
  // capture writes the text and everything that arrived past it.
  capacityEnding_ = true;
  Application->ShowException(kCapacityMessage);
  capacityEnding_ = false;
  EndOfCapture();
}

bool TForm1::TakeArrival(const std::string& bytes) {
  if (overflowing_) {
    TakeOverflow(bytes);
    return false;
  }
  try {
    Memo1->Append(bytes);
    return false;
  } catch (const std::runtime_error&) {
    overflowing_ = true;
  }
  Memo1->SetReadOnly(true);
  TakeOverflow(bytes);
  return true;
}

void TForm1::TakeOverflow(const std::string& bytes) {
  overflow_ += bytes;
  if (recovery_) recovery_->Appended(bytes);
}

void ShowPortSummary() { Form1->StatusBar1->SetSimpleText(PortSummaryText(*Form1->AfComPort1)); }
