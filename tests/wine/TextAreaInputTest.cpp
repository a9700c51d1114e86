// The text area under real keyboard input: what a person types, deletes,
// selects, copies and pastes reaches its byte buffer as the capture file
// will get it.
#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ShownBytes.h"
#include "tests/support/Steps.h"
#include "tests/wine/Input.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/TMemo.h"
#include "ui/win32/Win32Native.h"

namespace {

class MemoForm : public TForm {
 public:
  MemoForm() {
    SetBounds(192, 107, 579, 521);
    SetClientSize(571, 494);
    memo = std::make_unique<TMemo>(this);
    memo->SetBounds(8, 8, 553, 425);
    memo->SetTabOrder(1);
  }
  std::unique_ptr<TMemo> memo;
};

MemoForm* Form = nullptr;

// Another program's text on the clipboard, with its own line breaks.
void PutOnClipboard(const char* text) {
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
  std::memcpy(::GlobalLock(memory), text, std::strlen(text) + 1);
  ::GlobalUnlock(memory);
  ::OpenClipboard(nullptr);
  ::EmptyClipboard();
  ::SetClipboardData(CF_TEXT, memory);
  ::CloseClipboard();
}

// A step: keys, then the text area's whole text must become `expected`.
void ExpectText(Steps& steps, const std::string& what, std::function<void()> keys, std::string expected) {
  steps.Add(
      what + ": " + Shown(expected), std::move(keys), [expected] { return Form->memo->Text() == expected; },
      [] { return Shown(Form->memo->Text()); });
}

TEST(TextArea, TakesWhatAPersonTypesDeletesSelectsCopiesAndPastes) {
  char program[] = "text_area_input_test";
  char* argv[] = {program, nullptr};
  TApplication application(1, argv);
  application.CreateForm(Form);
  Steps steps;
  TMemo& memo = *Form->memo;

  steps.Add("shown: the text area has the focus", {}, [&] { return Form->Visible() && memo.Focused(); });
  ExpectText(
      steps, "typing, Enter makes CR LF",
      [] {
        Type("Hello");
        Press(VK_RETURN);
        Type("World 1.5!");
      },
      "Hello\r\nWorld 1.5!");
  ExpectText(
      steps, "Backspace at a line's start takes CR LF as one",
      [] {
        Press(VK_HOME);
        Press(VK_BACK);
      },
      "HelloWorld 1.5!");
  ExpectText(
      steps, "Enter between the two puts it back", [] { Press(VK_RETURN); }, "Hello\r\nWorld 1.5!");
  ExpectText(
      steps, "Delete at a line's end takes CR LF as one",
      [] {
        Press(VK_UP);
        Press(VK_END);
        Press(VK_DELETE);
      },
      "HelloWorld 1.5!");
  // Posted characters come before keys still in the input queue, so this
  // step has none.
  const std::string typed = "Hello\xE4\xB5World 1.5!";
  ExpectText(
      steps, "a character beyond ASCII is its code page byte, at the caret",
      [&] {
        ::PostMessageA(memo.native().hwnd, WM_CHAR, 0xE4, 0);
        ::PostMessageA(memo.native().hwnd, WM_CHAR, 0xB5, 0);
      },
      typed);

  steps.Add(
      "Ctrl+Home then Shift+Right five times selects the first word",
      [] {
        Chord(VK_CONTROL, VK_HOME);
        for (int i = 0; i < 5; ++i) Chord(VK_SHIFT, VK_RIGHT);
      },
      [&] { return memo.Selection().SelectedText() == "Hello"; },
      [&] { return Shown(memo.Selection().SelectedText()); });
  ExpectText(
      steps, "Ctrl+C copies it, Ctrl+V pastes it at the end",
      [] {
        Chord(VK_CONTROL, 'C');
        Chord(VK_CONTROL, VK_END);
        Press(VK_RETURN);
        Chord(VK_CONTROL, 'V');
      },
      typed + "\r\nHello");
  const std::string pasted = typed + "\r\nHelloa\r\nb\r\nc\r\nd";
  ExpectText(
      steps, "another program's text pasted: its LF and lone CR become CR LF",
      [] {
        PutOnClipboard("a\nb\rc\r\nd");
        Chord(VK_CONTROL, 'V');
      },
      pasted);
  ExpectText(
      steps, "Ctrl+A and Ctrl+X cut everything",
      [] {
        Chord(VK_CONTROL, 'A');
        Chord(VK_CONTROL, 'X');
      },
      "");
  ExpectText(
      steps, "Ctrl+V brings the cut text back", [] { Chord(VK_CONTROL, 'V'); }, pasted);
  // The caret moves in a read-only text area too: once it is at the start,
  // the keys before have been handled.
  steps.Add(
      "a read-only text area takes no typing, deleting or pasting",
      [&] {
        memo.SetReadOnly(true);
        Type("x");
        Press(VK_BACK);
        Chord(VK_CONTROL, 'V');
        Chord(VK_CONTROL, VK_HOME);
      },
      [&] { return memo.Selection().Caret() == 0 && memo.Text() == pasted; }, [&] { return Shown(memo.Text()); });
  steps.Add("", [] { Application->Terminate(); }, {});

  application.Run();
  steps.ReportUnreached();
}

}  // namespace
