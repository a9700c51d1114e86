// The multi-line text area: a MemoModel shown by the backend's view, which
// passes a person's edits back through the model's operations.
#pragma once

#include "ui/MemoModel.h"
#include "ui/TControl.h"

class TMemo : public TControl, public MemoModel {
 public:
  // Defined by the backend: it builds the view and links the model to it.
  explicit TMemo(TForm* parent);
};
