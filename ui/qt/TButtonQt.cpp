/*
 * Backs the button control with a QPushButton: the constructor creates it inside the form's client
 * area and routes its clicked signal to Click(), and the caption is read from and written to the
 * widget itself, with no copy kept here.
 */
#include <QPushButton>
#include <QString>

#include "ui/TButton.h"
#include "ui/qt/QtNative.h"

namespace {

// The cast holds because the constructor below puts a QPushButton into the native object.
QPushButton* Widget(const TButton* button) { return static_cast<QPushButton*>(button->native().widget); }

}  // namespace

TButton::TButton(TForm* parent) : TControl(parent, std::make_unique<Native>(new QPushButton(ClientWidget(parent)))) {
  QPushButton* button = Widget(this);
  button->setFocusPolicy(Qt::StrongFocus);
  // Enter presses the focused button, as on the system the program came from.
  button->setAutoDefault(true);
  QObject::connect(button, &QPushButton::clicked, [this] { Click(); });
}

std::string TButton::Caption() const { return Widget(this)->text().toStdString(); }

void TButton::SetCaption(const std::string& caption) { Widget(this)->setText(QString::fromLocal8Bit(caption.c_str())); }
