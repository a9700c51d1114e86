// The program's real window on Windows, built by the real application object,
// with a port that has no device and a capture file in a folder that does not
// exist yet: the start-up error box, the focus under real keys, and that a
// close whose capture file cannot be written keeps the window open. Its design
// is checked on both systems, by the window tests.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "testbed/ScratchFolder.h"
#include "tests/support/Steps.h"
#include "tests/wine/Input.h"
#include "tests/wine/MessageBoxProbe.h"
#include "ui/TApplication.h"

namespace {

const std::string kWriteFault = "Datei missing\\cap.txt kann nicht erstellt werden.";
const std::string kMissingFolder = "cannot create missing\\cap.txt: Path not found; its folder does not exist";

std::vector<int> Bounds(const TControl& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

std::string Place(const std::vector<int>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" + std::to_string(v[3]);
}

// Waits for the error box with `text`, then presses its OK button. With
// `helpBegins`, the text is followed by a paragraph of help that begins so.
void ExpectErrorBox(Steps& steps, const std::string& text, const std::string& when, std::function<void()> act = {},
                    const std::string& helpBegins = {}) {
  const std::string shown = helpBegins.empty() ? text : text + "\r\n\r\n" + helpBegins;
  steps.Add(
      when + ": the error box shows \"" + shown + "\" with a stop icon, captioned main_window_test", std::move(act),
      [shown, exact = helpBegins.empty()] {
        const auto box = OpenBox();
        return box && (exact ? box->text == shown : box->text.rfind(shown, 0) == 0) && box->icon &&
               box->caption == "main_window_test";
      },
      DescribeOpenBox);
  steps.Add("", PressOk, {});
}

HWND FormWindow() { return ::FindWindowA("OmviForm", "OMVI-Data over RS232"); }

TEST(WindowOnWindows, ErrorBoxesFocusAndARefusedClose) {
  const ScratchFolder folder;
  // The boxes stay until a step presses OK; a box left open still ends.
  _putenv_s("OMVI_BOX_TIMEOUT_MS", "20000");

  // The arguments come from the command line: COM7,9600,N,8,1,N missing\cap.txt
  char program[] = "main_window_test";
  char* argv[] = {program, nullptr};
  TApplication application(1, argv);
  Steps steps;
  // Runs inside the box that start-up opens.
  ExpectErrorBox(steps, "Invalid port number (COM7)", "start-up", {},
                 "cannot open COM7: File not found; COM ports here: COM1 COM2 COM3");
  application.CreateForm(Form1);
  EXPECT_TRUE(steps.Idle()) << "start-up showed the port's error box and went on";

  // The idle end of capture would come in the middle of the steps below.
  Form1->Timer1->SetEnabled(false);

  steps.Add("shown: the Stop button has the focus", {}, [] { return Form1->Visible() && Form1->bt_stop->Focused(); });
  steps.Add(
      "Tab: the text area has the focus", [] { Press(VK_TAB); }, [] { return Form1->Memo1->Focused(); });
  steps.Add(
      "Tab again: Stop has it, the status line is passed over", [] { Press(VK_TAB); },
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
  ExpectErrorBox(
      steps, kWriteFault, "Enter on Stop, the capture file's folder missing", [] { Press(VK_RETURN); }, kMissingFolder);
  steps.Add("after the failed write the window stays open and the program runs on", {},
            [] { return !OpenBox() && Form1->Visible() && !Application->Terminated(); });
  ExpectErrorBox(
      steps, kWriteFault, "the close box, the folder still missing",
      [] { ::PostMessageA(FormWindow(), WM_CLOSE, 0, 0); }, kMissingFolder);
  steps.Add("the refused close keeps the window open and the program running", {},
            [] { return !OpenBox() && Form1->Visible() && !Application->Terminated(); });
  steps.Add("",
            [] {
              ::CreateDirectoryA("missing", nullptr);
              ::PostMessageA(FormWindow(), WM_CLOSE, 0, 0);
            },
            {});

  application.Run();
  steps.ReportUnreached();
  EXPECT_TRUE(::GetFileAttributesA("missing\\cap.txt") != INVALID_FILE_ATTRIBUTES)
      << "with the folder made, the close wrote the capture file and ended the loop";
  Form1 = nullptr;
}

}  // namespace
