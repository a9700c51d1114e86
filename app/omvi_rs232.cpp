// The program entry: the application object, the one window, the event loop.
#include "app/Unit1.h"
#include "ui/TApplication.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  application.CreateForm(Form1);
  application.Run();
  return application.ExitCode;
}
