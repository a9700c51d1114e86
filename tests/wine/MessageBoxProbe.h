// What a test sees of the message box this thread shows.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

struct ShownBox {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;
  bool icon = false;

  // For failure lines.
  std::string Describe() const;
};

// The box open on this thread, if any.
std::optional<ShownBox> OpenBox();

// The open box for a failure line, or "no box".
std::string DescribeOpenBox();

// Presses the OK button of the box open on this thread, if any.
void PressOk();
