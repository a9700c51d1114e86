// The program's one window: its design, its handlers, and the start-up order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/RecoveryFile.h"
#include "system/RunLock.h"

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

  // The whole text the end of capture would write now.
  std::string CaptureText() const;
  // Makes sure the capture text is on the disk now, in the recovery file.
  // False when there is no recovery file holding all of it.
  bool EnsureCaptureTextOnDisk();

 private:
  void StartupMessage(const std::string& text);
  bool TakeCaptureFile();
  void LoadCaptureFile();
  void StartRecoveryFile();
  void MoveCaptureFileAside();
  // Appends an arrival to the text area, or past its capacity to the
  // overflow; true when this arrival reached the capacity.
  bool TakeArrival(const std::string& bytes);
  void TakeOverflow(const std::string& bytes);
  void EndOfCapture();
  // Writes the capture file; false when the write failed headless and the
  // text was kept elsewhere instead.
  bool WriteCaptureFileOrKeepText(std::span<const std::string_view> pieces);

  // Set while the capture file exists but could not be loaded: it has no
  // backup copy then, so it must never be written over.
  bool captureFileUnloaded_ = false;
  // Set once start-up reaches the capture file: from then on the end of
  // capture has a text to keep.
  bool captureFileReached_ = false;
  // Cleared while a loaded capture file waits for its recovery file to hold
  // its text before it is moved to its backup copy.
  bool movedAside_ = true;

  std::unique_ptr<RunLock> runLock_;
  std::vector<std::string> recoveryNames_;
  std::unique_ptr<RecoveryFile> recovery_;

  // What arrived past the text area's capacity, kept for the write.
  std::string overflow_;
  bool overflowing_ = false;
  // Set while the capacity's one message is shown, before the end of capture.
  bool capacityEnding_ = false;
};

extern TForm1* Form1;
extern std::string CaptureFileName;

// Writes the port summary of Form1's serial port into its status line.
void ShowPortSummary();
