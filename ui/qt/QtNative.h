// The Qt objects behind the window layer's classes.
#pragma once

#include <QWidget>

#include "ui/TControl.h"
#include "ui/TForm.h"

struct TControl::Native {
  explicit Native(QWidget* w) : widget(w) {}
  virtual ~Native() = default;
  QWidget* widget;  // owned by the form's widget
};

struct TForm::Native {
  QWidget* widget = nullptr;  // owned here; deleted with the form
};

// The client area of a form, the parent of its controls.
QWidget* ClientWidget(TForm* form);
