/*
 * Backs the status bar control with a QStatusBar that takes no focus and so is no tab stop. Its
 * text is shown as a message without a timeout, which stays until another replaces it.
 */
#include <QStatusBar>
#include <QString>

#include "ui/TStatusBar.h"
#include "ui/qt/QtNative.h"

namespace {

QStatusBar* Widget(const TStatusBar* bar) { return static_cast<QStatusBar*>(bar->native().widget); }

}  // namespace

TStatusBar::TStatusBar(TForm* parent)
    : TControl(parent, std::make_unique<Native>(new QStatusBar(ClientWidget(parent)))) {
  Widget(this)->setSizeGripEnabled(true);
  Widget(this)->setFocusPolicy(Qt::NoFocus);
}

std::string TStatusBar::SimpleText() const { return Widget(this)->currentMessage().toStdString(); }

void TStatusBar::SetSimpleText(const std::string& text) {
  Widget(this)->showMessage(QString::fromLocal8Bit(text.c_str()));
}

bool TStatusBar::SizeGrip() const { return Widget(this)->isSizeGripEnabled(); }
