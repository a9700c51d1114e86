/*
 * Carries out the shared control operations on the QWidget that a derived class hands in through
 * Native. The constructor enters the control in its form's list and the destructor takes it out;
 * place, size and focus are asked of the widget each time.
 */
#include <QApplication>

#include "ui/TForm.h"
#include "ui/qt/QtNative.h"

TControl::TControl(TForm* parent, std::unique_ptr<Native> native) : parent_(parent), native_(std::move(native)) {
  parent_->AddControl(this);
  native_->widget->show();
}

TControl::~TControl() {
  parent_->RemoveControl(this);
  // Native does not delete the widget, so it is done here; the widget leaves its Qt parent as it
  // goes.
  delete native_->widget;
}

int TControl::Left() const { return native_->widget->x(); }
int TControl::Top() const { return native_->widget->y(); }
int TControl::Width() const { return native_->widget->width(); }
int TControl::Height() const { return native_->widget->height(); }

void TControl::SetBounds(int left, int top, int width, int height) {
  native_->widget->setGeometry(left, top, width, height);
}

void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  const auto stops = parent_->TabStops();
  // Qt takes the order in pairs: stops A, B, C give (A, B), then (B, C). Fewer than two stops give
  // no calls.
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->native().widget, stops[i]->native().widget);
}

bool TControl::TabStop() const { return (native_->widget->focusPolicy() & Qt::TabFocus) != 0; }

bool TControl::Focused() const { return native_->widget->hasFocus(); }

void TControl::SetFocus() { native_->widget->setFocus(Qt::OtherFocusReason); }
