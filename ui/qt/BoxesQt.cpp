#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "ui/Boxes.h"

namespace {

// Room left for the window frame that the system puts around the box.
constexpr int kFrameAllowance = 32;
// How wide a help paragraph runs before it wraps, in average characters.
constexpr int kHelpColumns = 72;

// The text's own lines, each cut further only where it is wider than `width`:
// at a blank where there is one, anywhere otherwise.
QString FitToWidth(const QString& text, const QFont& font, int width) {
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QStringList rows;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(line, font);
    layout.setTextOption(wrap);
    layout.beginLayout();
    const qsizetype before = rows.size();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
      row.setLineWidth(width);
      rows << line.mid(row.textStart(), row.textLength());
    }
    layout.endLayout();
    if (rows.size() == before) rows << QString();
  }
  return rows.join(QLatin1Char('\n'));
}

}  // namespace

// A box of our own rather than the toolkit's message box, which wraps long
// lines at a width of its choosing and places itself off the screen's centre.
void ShowBox(BoxKind kind, const std::string& caption, const std::string& text, const std::string& help,
             int autoCloseMs) {
  QString shown = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  QDialog box;
  box.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
  auto* layout = new QGridLayout(&box);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (kind == BoxKind::Error) {
    auto* icon = new QLabel(&box);
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(side, side));
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
  }
  auto* label = new QLabel(&box);
  label->setObjectName(QStringLiteral("text"));
  label->setTextFormat(Qt::PlainText);
  label->setText(shown);
  layout->addWidget(label, 0, 1);
  if (!help.empty()) {
    // Wrapped at word boundaries: a help line names paths and commands,
    // and runs longer than the message above it.
    auto* paragraph = new QLabel(&box);
    paragraph->setObjectName(QStringLiteral("help"));
    paragraph->setTextFormat(Qt::PlainText);
    paragraph->setWordWrap(true);
    paragraph->setText(QString::fromLocal8Bit(help.data(), static_cast<qsizetype>(help.size())));
    // Without a width of its own a wrapped label takes the message's, often
    // a few words.
    const QFontMetrics metrics = paragraph->fontMetrics();
    paragraph->setMinimumWidth(
        std::min(metrics.horizontalAdvance(paragraph->text()), metrics.averageCharWidth() * kHelpColumns));
    layout->addWidget(paragraph, 1, 1);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->setCenterButtons(true);
  layout->addWidget(buttons, 2, 0, 1, 2);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int excess = box.sizeHint().width() + kFrameAllowance - screen.width();
  if (excess > 0) label->setText(FitToWidth(shown, label->font(), label->sizeHint().width() - excess));
  box.adjustSize();
  // Placed by its frame, where the system has told the frame's size by now.
  box.winId();
  QRect placed(QPoint(), box.frameGeometry().size());
  placed.moveCenter(screen.center());
  box.move(placed.topLeft());

  if (autoCloseMs > 0) QTimer::singleShot(autoCloseMs, &box, &QDialog::accept);
  box.exec();
}

void WriteBoxTextToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
