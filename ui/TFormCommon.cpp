// The parts of forms and controls that every backend shares.
#include <algorithm>

#include "ui/TApplication.h"
#include "ui/TButton.h"
#include "ui/TControl.h"
#include "ui/TForm.h"

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

// Takes out the pointer only and destroys nothing; a control that is not in the list leaves it
// unchanged.
void TForm::RemoveControl(TControl* control) { std::erase(controls_, control); }

std::vector<TControl*> TForm::TabStops() const {
  std::vector<TControl*> stops;
  for (TControl* c : controls_)
    if (c->TabStop() && c->TabOrder() >= 0) stops.push_back(c);
  // Stable, so controls with equal orders stay in creation order: orders 1, 0, 1 give the second
  // control, then the first, then the third.
  std::stable_sort(stops.begin(), stops.end(), [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return stops;
}

TControl* TForm::ActiveControl() const {
  for (TControl* c : controls_)
    if (c->Focused()) return c;
  const auto stops = TabStops();
  return stops.empty() ? nullptr : stops.front();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) {
    // Dispatch swallows the handler's exception, and canClose may still be true by then. Only a
    // handler that ran to its end sets this flag, so a throw counts as a refusal.
    bool completed = false;
    Application->Dispatch([&] {
      OnCloseQuery(this, canClose);
      completed = true;
    });
    canClose = canClose && completed;
  }
  if (canClose) Application->Terminate();
  return canClose;
}

void TForm::AlignControls() {
  for (TControl* c : controls_)
    if (c->Align() == alBottom) c->SetBounds(0, ClientHeight() - c->Height(), ClientWidth(), c->Height());
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  parent_->AlignControls();
}

void TButton::Click() {
  Application->Dispatch([this] {
    if (OnClick) OnClick(this);
  });
}
