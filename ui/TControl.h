// A control on a form: place and size in pixels of the form's client area,
// tab order, focus. Each backend defines Native, the toolkit's object behind
// the control.
#pragma once

#include <memory>

#include "ui/TObject.h"

class TForm;

enum TAlign { alNone, alBottom };

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);

  // alBottom keeps the control along the bottom edge of the form, full width.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const;
  bool Focused() const;
  void SetFocus();

  TForm* Parent() const { return parent_; }

  struct Native;
  Native& native() const { return *native_; }

 protected:
  TControl(TForm* parent, std::unique_ptr<Native> native);

 private:
  TForm* parent_;
  std::unique_ptr<Native> native_;
  TAlign align_ = alNone;
  int tabOrder_ = -1;
};
