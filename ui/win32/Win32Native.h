// The Win32 windows behind the window layer's classes.
#pragma once

#include <windows.h>

#include <string>

#include "ui/TControl.h"
#include "ui/TForm.h"

struct TControl::Native {
  explicit Native(HWND window) : hwnd(window) {}
  virtual ~Native() = default;
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // A notification the control sends its form in WM_COMMAND.
  virtual void Command(WORD /*code*/) {}

  HWND hwnd;  // destroyed with the control
  TControl* control = nullptr;
};

struct TForm::Native {
  Native() = default;
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  HWND hwnd = nullptr;  // destroyed with the form
  HFONT font = nullptr;
  // The control that had the focus when the form was last deactivated.
  HWND lastFocus = nullptr;
};

// Creates a control's window on the form, visible, without a font yet.
HWND CreateControlWindow(TForm* parent, const char* windowClass, DWORD style, DWORD exStyle = 0);

// A window's text: a form's caption, a button's label.
std::string WindowText(HWND window);

// The control a window belongs to, or nullptr.
TControl::Native* ControlOf(HWND window);

// The module everything here registers its window classes with.
HINSTANCE ModuleInstance();

// While true the mouse pointer over the program's windows is the hourglass.
bool ApplicationBusy();
