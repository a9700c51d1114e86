#include "app/Unit1.h"

#include "capture/ExitStatus.h"
#include "capture/TextCapacity.h"
#include "commandline/PortSettingsArgument.h"
#include "commandline/PortSummary.h"
#include "commandline/UsageText.h"
#include "system/Failure.h"
#include "ui/Boxes.h"
#include "ui/TApplication.h"

TForm1* Form1 = nullptr;
std::string CaptureFileName;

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
                                           [](bool busy) { Application->ShowBusy(busy); },
                                           [](const std::string& text) { WriteBoxTextToStandardError(text); }});
  AfComPort1->ComNumber = 1;
  AfComPort1->Stopbits = sbTwo;
  AfComPort1->OnDataRecived = [this](TAfComPort* Sender, std::uint32_t Count) { AfComPort1DataRecived(Sender, Count); };
  AfComPort1->OnDeviceGone = [this](TAfComPort*) { run_->DeviceWentAway(); };

  links_ = std::make_unique<RunLinks>(*AfComPort1, *Timer1, *Memo1, *StatusBar1);
  run_ = std::make_unique<CaptureRun>(links_->port, links_->countdown, links_->text, links_->application);

  Application->OnTerminateSignal = [this](TObject* Sender) { ApplicationTerminateSignal(Sender); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
}

void TForm1::FormCreate(TObject*) {
  const std::string settings = Application->ParamStr(1);
  if (settings.empty()) return StartupMessage(UsageText(), exit_status::kUsage);
  std::string rejection;
  try {
    rejection = ApplySettingsArgument(settings, *AfComPort1);
  } catch (const EConvertError& e) {
    // Nothing has been touched yet; end as after a start-up message.
    Timer1->SetEnabled(false);
    Application->ShowFailure({FailureKind::Settings, e.what(), {}, {}, SettingsArgumentHelp(settings)});
    links_->application.EndProgram(exit_status::kUsage);
    return;
  }
  if (!rejection.empty()) return StartupMessage(rejection, exit_status::kUsage, SettingsArgumentHelp(settings));

  const std::string fileName = Application->ParamStr(2);
  if (fileName.empty()) return StartupMessage(UsageText(), exit_status::kUsage);
  CaptureFileName = fileName;

  if (EndRequestedDuringStartup()) return;
  if (const std::string refusal = run_->TakeCaptureFile(CaptureFileName); !refusal.empty())
    return StartupMessage(refusal, exit_status::kNotWritten);
  run_->LoadCaptureFile();
  ShowPortSummary();

  if (EndRequestedDuringStartup()) return;
  run_->StartRecoveryFile();
  try {
    AfComPort1->SetOpened(true);
  } catch (const FailureError&) {
    run_->PortNotOpened();
    throw;  // for the error box
  }
  if (AfComPort1->Opened()) {
    run_->StartTimesLog(settings, AfComPort1->DevicePath());
    AfComPort1->SendText(kStartSequence);
  }
  // Already counting since the window was built; this does not restart it.
  Timer1->SetEnabled(true);
}

void TForm1::StartupMessage(const std::string& text, int exitStatus, const std::string& help) {
  Timer1->SetEnabled(false);
  ShowMessage(text, help);
  links_->application.EndProgram(exitStatus);
}

// A request to end that came during start-up is taken before each step that
// touches something: the file, then the port.
bool TForm1::EndRequestedDuringStartup() {
  Application->HandleTerminateSignal();
  return Application->Terminated();
}

void TForm1::AfComPort1DataRecived(TAfComPort*, std::uint32_t) { run_->DataArrival(); }

void TForm1::Timer1Timer(TObject*) { run_->IdleTimeout(); }

void TForm1::bt_stopClick(TObject*) { run_->EndOfCapture(); }

// A signal ends the run like Stop, with what the port holds taken first.
void TForm1::ApplicationTerminateSignal(TObject*) {
  if (!Application->Terminated()) run_->EndRequested();
}

// Closing the window saves the capture like Stop; the end of capture then
// ends the program, or keeps the window open when the write fails.
void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = Application->Terminated();
  if (!CanClose) run_->EndOfCapture();
}

void ShowPortSummary() { Form1->StatusBar1->SetSimpleText(PortSummaryText(*Form1->AfComPort1)); }
