#pragma once

#include <string>

#include "ui/TControl.h"

class TButton : public TControl {
 public:
  explicit TButton(TForm* parent);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Presses the button as a click would.
  void Click();
  TNotifyEvent OnClick;
};
