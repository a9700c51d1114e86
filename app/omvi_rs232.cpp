// The program entry: the application object, the one window, the event loop.
#include "app/StandardOptions.h"
#include "app/Unit1.h"
#include "ui/TApplication.h"

int main(int argc, char** argv) {
  if (const auto code = AnswerStandardOption(argc, argv)) return *code;
  TApplication application(argc, argv);
  application.CreateForm(Form1);
  application.Run();
  return application.ExitCode;
}
