// The program's real window, built by the real application object, with a
// port that has no device and a capture file in a folder that does not exist
// yet. Run as: main_window COM7,9600,N,8,1,N missing\cap.txt
// Checks the design, the focus and tab order, the start-up error box, and
// that a close whose capture file cannot be written keeps the window open.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/wine/Check.h"
#include "tests/wine/Input.h"
#include "tests/wine/MessageBoxProbe.h"
#include "tests/wine/Steps.h"
#include "ui/TApplication.h"

namespace {

const std::string kWriteFault = "Datei missing\\cap.txt kann nicht erstellt werden.";

std::vector<int> Bounds(const TControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

std::string Place(const std::vector<int>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" + std::to_string(v[3]);
}

void CheckBounds(const TControl& control, const std::vector<int>& expected, const std::string& what) {
  Check(Bounds(control) == expected, what + " at " + Place(expected) + ": " + Place(Bounds(control)));
}

// Waits for the error box with `text`, then presses its OK button.
void ExpectErrorBox(Steps& steps, const std::string& text, const std::string& when,
                    std::function<void()> act = {}) {
  steps.Add(
      when + ": the error box shows \"" + text + "\" with a stop icon, captioned main_window", std::move(act),
      [text] {
        const auto box = OpenBox();
        return box && box->text == text && box->icon && box->caption == "main_window";
      },
      DescribeOpenBox);
  steps.Add("", PressOk, {});
}

HWND FormWindow() { return ::FindWindowA("OmviForm", "OMVI-Data over RS232"); }

}  // namespace

int main(int argc, char** argv) {
  StartWatchdog(50);
  // The boxes stay until a step presses OK; a box left open still ends.
  _putenv_s("OMVI_BOX_TIMEOUT_MS", "20000");

  TApplication application(argc, argv);
  Steps steps;
  // Runs inside the box that start-up opens.
  ExpectErrorBox(steps, "Invalid port number (COM7)", "start-up");
  application.CreateForm(Form1);
  Check(steps.Idle(), "start-up showed the port's error box and went on");

  Check(application.Title == "main_window", "application title from the program file: " + application.Title);
  Check(Form1->Caption() == "OMVI-Data over RS232", "caption: " + Form1->Caption());
  Check(Form1->Left() == 192 && Form1->Top() == 107,
        "window at 192,107: " + std::to_string(Form1->Left()) + "," + std::to_string(Form1->Top()));
  Check(Form1->ClientWidth() == 571 && Form1->ClientHeight() == 494,
        "client area 571x494: " + std::to_string(Form1->ClientWidth()) + "x" + std::to_string(Form1->ClientHeight()));
  CheckBounds(*Form1->StatusBar1, {0, 473, 571, 21}, "status line");
  CheckBounds(*Form1->bt_stop, {432, 440, 129, 25}, "Stop button");
  CheckBounds(*Form1->Memo1, {8, 8, 553, 425}, "text area");
  Check(Form1->StatusBar1->SimpleText() == "COM7 9600, None, 8, 1, None",
        "status line shows the port summary: " + Form1->StatusBar1->SimpleText());
  Check(Form1->StatusBar1->SizeGrip() && !Form1->StatusBar1->TabStop(), "status line: size grip, no tab stop");
  Check(Form1->bt_stop->Caption() == "Stop" && Form1->Memo1->Text().empty() && !Form1->Memo1->ReadOnly(),
        "Stop button captioned Stop; text area empty and editable");
  Check(!Form1->Visible() && Form1->Timer1->Running() && Form1->Timer1->Interval() == 3000 &&
            !Form1->AfComPort1->Opened(),
        "hidden until the loop runs; idle timer counting 3000 ms; port not open");
  // The idle end of capture would come in the middle of the steps below.
  Form1->Timer1->SetEnabled(false);

  steps.Add("shown: the Stop button has the focus", {},
            [] { return Form1->Visible() && Form1->bt_stop->Focused(); });
  steps.Add("Tab: the text area has the focus", [] { Press(VK_TAB); }, [] { return Form1->Memo1->Focused(); });
  steps.Add("Tab again: Stop has it, the status line is passed over", [] { Press(VK_TAB); },
            [] { return Form1->bt_stop->Focused(); });
  steps.Add(
      "resized to 800x600: the status line follows along the bottom, the rest stays",
      [] { Form1->SetClientSize(800, 600); },
      [] {
        return Bounds(*Form1->StatusBar1) == std::vector{0, 579, 800, 21} &&
               Bounds(*Form1->bt_stop) == std::vector{432, 440, 129, 25} &&
               Bounds(*Form1->Memo1) == std::vector{8, 8, 553, 425};
      },
      [] {
        return "status " + Place(Bounds(*Form1->StatusBar1)) + ", Stop " + Place(Bounds(*Form1->bt_stop)) +
               ", text area " + Place(Bounds(*Form1->Memo1));
      });
  ExpectErrorBox(steps, kWriteFault, "Enter on Stop, the capture file's folder missing", [] { Press(VK_RETURN); });
  steps.Add("after the failed write the window stays open and the program runs on", {},
            [] { return !OpenBox() && Form1->Visible() && !Application->Terminated(); });
  ExpectErrorBox(steps, kWriteFault, "the close box, the folder still missing",
                 [] { ::PostMessageA(FormWindow(), WM_CLOSE, 0, 0); });
  steps.Add("the refused close keeps the window open and the program running", {},
            [] { return !OpenBox() && Form1->Visible() && !Application->Terminated(); });
  steps.Add("", [] {
    ::CreateDirectoryA("missing", nullptr);
    ::PostMessageA(FormWindow(), WM_CLOSE, 0, 0);
  }, {});

  application.Run();
  steps.ReportUnreached();
  Check(::GetFileAttributesA("missing\\cap.txt") != INVALID_FILE_ATTRIBUTES,
        "with the folder made, the close wrote the capture file and ended the loop");
  return ExitCode();
}
