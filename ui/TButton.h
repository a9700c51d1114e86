#pragma once

#include <string>

#include "ui/TControl.h"

class TButton : public TControl {
 public:
  explicit TButton(TForm* parent);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Presses the button: runs OnClick, inside the error box. Backends call it
  // when the button is clicked or Enter presses it.
  void Click();
  TNotifyEvent OnClick;
};
