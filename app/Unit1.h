// The program's one window: its design, its handlers, and the start-up order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/RunLinks.h"
#include "capture/CaptureRun.h"
#include "serial/TAfComPort.h"
#include "ui/TButton.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"
#include "ui/TStatusBar.h"
#include "ui/TTimer.h"

class TForm1 : public TForm {
 public:
  TForm1();

  std::unique_ptr<TStatusBar> StatusBar1;
  std::unique_ptr<TButton> bt_stop;
  std::unique_ptr<TTimer> Timer1;
  std::unique_ptr<TMemo> Memo1;
  std::unique_ptr<TAfComPort> AfComPort1;

  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void bt_stopClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void AfComPort1DataRecived(TAfComPort* Sender, std::uint32_t Count);
  void ApplicationTerminateSignal(TObject* Sender);

 private:
  // Headless, `exitStatus` (capture/ExitStatus.h) is the program's.
  void StartupMessage(const std::string& text, int exitStatus, const std::string& help = {});
  // Takes a request to end that came during start-up; true when it ends the run.
  bool EndRequestedDuringStartup();

  // The run's view of the parts above, and the run itself.
  std::unique_ptr<RunLinks> links_;
  std::unique_ptr<CaptureRun> run_;
};

extern TForm1* Form1;
extern std::string CaptureFileName;

// Writes the port summary of Form1's serial port into its status line.
void ShowPortSummary();
