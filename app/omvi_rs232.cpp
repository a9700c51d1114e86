// The program entry: the application object, the one window, the event loop.
#include "app/StandardOptions.h"
#include "app/Unit1.h"
#include "system/StandardOutput.h"
#include "ui/TApplication.h"

int main(int argc, char** argv) {
  // First of all: from here on a request to end ends the run as Stop does,
  // or, before anything was touched, the program with exit code 0.
  TApplication::WatchTerminateSignals();
  file_system::TakeStandardStreams();
  if (const auto code = AnswerStandardOption(argc, argv)) return *code;
  TApplication application(argc, argv);
  application.CreateForm(Form1);
  application.Run();
  return application.ExitCode;
}
