// A status line in simple mode: one text, no panels, a size grip at its right
// end. Not a tab stop.
#pragma once

#include <string>

#include "ui/TControl.h"

class TStatusBar : public TControl {
 public:
  explicit TStatusBar(TForm* parent);
  std::string SimpleText() const;
  void SetSimpleText(const std::string& text);
  bool SizeGrip() const;
};
