#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <cstdio>

#include "ui/Boxes.h"

// Shows a message box that blocks until it is dismissed and can press its own OK button after a
// given time.
void ShowBox(BoxKind kind, const std::string& caption, const std::string& text, int autoCloseMs) {
  QString shown = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromLocal8Bit(caption.c_str()), shown, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // The box is the timer's context, so a box dismissed earlier cancels the call, which would
  // otherwise use a destroyed local.
  if (autoCloseMs > 0) QTimer::singleShot(autoCloseMs, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
  box.exec();
}

void WriteBoxTextToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
