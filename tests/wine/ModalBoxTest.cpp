// The window layer's modal boxes keep the program alive: inside a box, work
// queued from another thread runs in order, an error in it shows the error box
// and the rest still runs, timers fire, and the quit request ends the box and
// the loop while the code that opened the box runs on to its end.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Steps.h"
#include "tests/wine/MessageBoxProbe.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/TTimer.h"

namespace {

// A step that waits for the box with `text` on top.
void ExpectBox(Steps& steps, const std::string& what, const std::string& text, bool icon) {
  steps.Add(
      what, {},
      [text, icon] {
        const auto box = OpenBox();
        return box && box->text == text && box->icon == icon && box->caption == "modal_box_test";
      },
      DescribeOpenBox);
}

void PressOkStep(Steps& steps) { steps.Add("", PressOk, {}); }

TEST(ModalBox, KeepsWorkTimersAndTheQuitRequestGoing) {
  _putenv_s("OMVI_BOX_TIMEOUT_MS", "20000");

  char program[] = "modal_box_test";
  char* argv[] = {program, nullptr};
  TApplication application(1, argv);
  TForm* form = nullptr;
  application.CreateForm(form);
  Steps steps;

  bool plainReturned = false;
  steps.Add("",
            [&] {
              // Opened from posted work, so that the steps go on ticking inside it.
              Application->Queue([&] {
                ShowMessage("line one\r\nline two");
                plainReturned = true;
              });
            },
            {});
  ExpectBox(steps, "the plain box: the title as caption, the text with its line break, no icon", "line one\r\nline two",
            false);
  PressOkStep(steps);
  steps.Add("OK closes it and ShowMessage returns", {}, [&] { return plainReturned && !OpenBox(); });

  std::string ran;
  int ticks = 0;
  TTimer ticker;
  ticker.SetInterval(30);
  ticker.SetOnTimer([&](TObject*) { ++ticks; });
  steps.Add("", [] { Application->Queue([] { ShowMessage("waiting"); }); }, {});
  ExpectBox(steps, "a second plain box is open", "waiting", false);
  steps.Add("",
            [&] {
              ticks = 0;
              std::thread([&] {
                Application->Queue([&] { ran += "1"; });
                Application->Queue([&] { ran += "2"; });
                Application->Queue([] { throw std::runtime_error("Fehler in der Arbeit"); });
                Application->Queue([&] { ran += "3"; });
              }).join();
            },
            {});
  ExpectBox(steps, "inside it, work queued from another thread that fails shows the error box with a full stop",
            "Fehler in der Arbeit.", true);
  PressOkStep(steps);
  steps.Add(
      "the work before and after the failure ran, in order, and the plain box is still open", {},
      [&] { return ran == "123" && OpenBox() && OpenBox()->text == "waiting"; },
      [&] { return "\"" + ran + "\", " + DescribeOpenBox(); });
  steps.Add(
      "a timer fires inside the box", {}, [&] { return ticks >= 3 && OpenBox(); },
      [&] { return std::to_string(ticks) + " ticks"; });
  PressOkStep(steps);

  bool ranOn = false;
  steps.Add("",
            [&] {
              Application->Queue([&] {
                ShowMessage("until the end");
                ranOn = true;
              });
            },
            {});
  ExpectBox(steps, "a box is open when the quit request comes", "until the end", false);
  steps.Add("", [] { Application->Terminate(); }, {});

  application.Run();
  steps.ReportUnreached();
  EXPECT_TRUE(ranOn && !OpenBox()) << "the quit request closed the box, its caller ran on to its end, the loop ended";
}

}  // namespace
