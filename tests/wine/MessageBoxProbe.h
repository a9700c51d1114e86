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

// Presses the box's OK button.
void PressOk(const ShownBox& box);
