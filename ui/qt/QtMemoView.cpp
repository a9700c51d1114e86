/*
 * Draws a memo's text as a grid of equal cells and turns keys, mouse and menu choices into
 * operations on the model. Changes in the model arrive through MemoNative, mark what is stale and
 * start the catch-up timer; CatchUp then brings scroll bars, caret and blinking up to date and
 * repaints the marked rows. Input goes the other way, into the model by Perform or a caret call,
 * and scrolls to the caret without waiting for the timer. Both directions share the scroll bar
 * values, which are the line and column shown at the top left.
 */
#include "ui/qt/QtMemoView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/Cp1252.h"
#include "ui/MemoCommands.h"
#include "ui/MemoPaint.h"
#include "ui/MemoRow.h"
#include "ui/MemoViewLink.h"
#include "ui/TMemo.h"
#include "ui/qt/PlainScrollBarStyle.h"
#include "ui/qt/QtNative.h"

namespace {

// Between the frame and the first column.
constexpr int kMargin = 2;

// Scroll bars count in int, so a larger count stays at INT_MAX instead of turning negative.
int ToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// The clipboard holds Unicode; the text area holds Windows-1252 bytes.
QString ToClipboard(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    // The cast to unsigned char comes first: where char is signed, byte 0xE9 would otherwise be
    // -23 and not 233.
    text.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c)))));
  }
  return text;
}

// Characters the code page lacks become '?'.
std::string ToCp1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  // Walks whole code points, so a character that takes two UTF-16 units becomes one '?' and not
  // two.
  for (const char32_t c : text.toStdU32String()) {
    const std::optional<unsigned char> byte = Cp1252FromUnicode(c);
    bytes += byte ? static_cast<char>(*byte) : '?';
  }
  return bytes;
}

// Ignores the modifiers: a plain C gives MemoKey::C too. CommandForKey receives Shift and Ctrl,
// and a key for which it returns no command goes on to be typed as text.
std::optional<MemoKey> KeyOf(int key) {
  switch (key) {
    case Qt::Key_Left: return MemoKey::Left;
    case Qt::Key_Right: return MemoKey::Right;
    case Qt::Key_Up: return MemoKey::Up;
    case Qt::Key_Down: return MemoKey::Down;
    case Qt::Key_Home: return MemoKey::Home;
    case Qt::Key_End: return MemoKey::End;
    case Qt::Key_PageUp: return MemoKey::PageUp;
    case Qt::Key_PageDown: return MemoKey::PageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return MemoKey::Enter;
    case Qt::Key_Backspace: return MemoKey::Backspace;
    case Qt::Key_Delete: return MemoKey::Delete;
    case Qt::Key_Insert: return MemoKey::Insert;
    case Qt::Key_A: return MemoKey::A;
    case Qt::Key_C: return MemoKey::C;
    case Qt::Key_V: return MemoKey::V;
    case Qt::Key_X: return MemoKey::X;
    case Qt::Key_Z: return MemoKey::Z;
    default: return std::nullopt;
  }
}

bool Printable(const QString& text) {
  // A modifier pressed alone carries empty text, for which all_of would be true, so emptiness is
  // tested first.
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// The view may be deleted with its parent while the memo still talks to it,
// so the link holds it weakly.
struct MemoNative final : TControl::Native, MemoViewLink {
  explicit MemoNative(QtMemoView* v) : Native(v), view(v) {}
  void Attach(MemoModel* memo) override {
    if (view) view->Attach(memo);
  }
  void TextChanged() override {
    if (view) view->TextChanged();
  }
  void TextAppended() override {
    if (view) view->TextAppended();
  }
  void CaretMoved() override {
    if (view) view->CaretMoved();
  }
  void ScrollCaret() override {
    if (view) view->ScrollCaret();
  }
  QPointer<QtMemoView> view;
};

}  // namespace

// TControl is the first base and so is built first; only then does native() return the MemoNative
// made here, which MemoModel takes as its link. With the bases in the other order the model would
// be given an object that does not exist yet.
TMemo::TMemo(TForm* parent)
    : TControl(parent, std::make_unique<MemoNative>(new QtMemoView(ClientWidget(parent)))),
      MemoModel(static_cast<MemoNative&>(native())) {}

QtMemoView::QtMemoView(QWidget* parent) : QAbstractScrollArea(parent) {
  // With both bars always shown the viewport's size does not depend on the text, so neither do
  // FullRows and FullColumns.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  auto* plain = new PlainScrollBarStyle;
  // setStyle does not take ownership; as a child of the view the one style serves both bars and is
  // deleted with it.
  plain->setParent(this);
  verticalScrollBar()->setStyle(plain);
  horizontalScrollBar()->setStyle(plain);
  viewport()->setCursor(Qt::IBeamCursor);
  // Only the face is set, so the size still follows the form's font.
  QFont mono;
  mono.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  mono.setStyleHint(QFont::TypeWriter);
  mono.setFixedPitch(true);
  setFont(mono);
  // Called directly because setFont sends a FontChange only when the font really differs, and
  // FullRows and FullColumns divide by these measures in any case.
  MeasureFont();
}

// Marks everything stale, so text the model already holds gets painted. RowsArea, CaretRect,
// PositionAt and Perform use memo_ without a test; their callers must have made it.
void QtMemoView::Attach(MemoModel* memo) {
  memo_ = memo;
  TextChanged();
}

void QtMemoView::TextChanged() {
  dirtyFrom_ = 0;
  // This end value means "repaint everything" to RepaintChanged. A later TextAppended takes the
  // maximum and so cannot narrow it again.
  dirtyTo_ = kNothing;
  TextGrewOrChanged();
}

// The last line may have grown, and lines came after it; the rows below stay
// blank.
void QtMemoView::TextAppended() {
  // Uses the line count from before the append, so it must come before TextGrewOrChanged refreshes
  // it. With 10 lines known and 12 afterwards, the rows 9 to 11 are marked; a second append to 15
  // lines before the catch-up widens that to 9 to 14.
  dirtyFrom_ = std::min(dirtyFrom_, knownLines_ > 0 ? knownLines_ - 1 : 0);
  TextGrewOrChanged();
  dirtyTo_ = std::max(dirtyTo_, knownLines_ - 1);
}

void QtMemoView::TextGrewOrChanged() {
  if (memo_) knownLines_ = memo_->Buffer().LineCount();
  scrollBarsStale_ = true;
  ScheduleCatchUp();
}

// Marks no rows, because RepaintChanged adds the selection's old and new rows at every catch-up.
void QtMemoView::CaretMoved() { ScheduleCatchUp(); }

void QtMemoView::ScrollCaret() {
  scrollCaretPending_ = true;
  ScheduleCatchUp();
}

// The model stays exact at every change; the view follows within the pace,
// so that every change of one handler, and of a burst, costs one repaint.
void QtMemoView::ScheduleCatchUp() {
  // A timer already running is left alone; restarting it at each change would put the repaint off
  // for as long as changes keep coming.
  if (!catchUp_.isActive()) catchUp_.start(static_cast<int>(pace_.Delay(RepaintPace::Clock::now()).count()), this);
}

// The order matters. The timer repeats until it is stopped. The scroll ranges come before the
// caret, since a bar cuts any value to its range and a caret on a new last line would be out of
// reach. The repaint comes last, because RowsArea reads the scroll values.
void QtMemoView::CatchUp() {
  catchUp_.stop();
  pace_.CaughtUp(RepaintPace::Clock::now());
  if (scrollBarsStale_) UpdateScrollBars();
  // Before the view is shown its viewport has no size to scroll within.
  if (scrollCaretPending_ && isVisible()) EnsureCaretVisible();
  RestartBlink();
  RepaintChanged();
}

// Only what changed: an arrival in sight repaints the part of a row or two
// that holds text, one out of sight nothing, so that little or nothing goes
// to the display. A change other than an append may have shortened lines
// anywhere: it repaints everything.
void QtMemoView::RepaintChanged() {
  const bool everything = !memo_ || dirtyTo_ == kNothing;
  QRegion changed;
  if (memo_) {
    const TextBuffer& buffer = memo_->Buffer();
    const TextSelection& selection = memo_->Selection();
    const std::pair marked{buffer.LineOf(selection.SelStart()), buffer.LineOf(selection.SelEnd())};
    if (!everything) {
      changed = QRegion(RowsArea(markedLines_.first, markedLines_.second)) + RowsArea(marked.first, marked.second);
      if (dirtyFrom_ != kNothing) changed += RowsArea(dirtyFrom_, dirtyTo_);
    }
    markedLines_ = marked;
  }
  // The neutral start values for the minimum and maximum that TextAppended takes.
  dirtyFrom_ = kNothing;
  dirtyTo_ = 0;
  if (everything) viewport()->update();
  else if (!changed.isEmpty()) viewport()->update(changed);
}

QRect QtMemoView::RowsArea(std::size_t first, std::size_t last) const {
  const TextBuffer& buffer = memo_->Buffer();
  const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
  // The full rows and the one cut by the bottom edge.
  const auto shown = static_cast<std::size_t>(FullRows()) + 1;
  if (last < top || first >= top + shown) return {};
  const std::size_t from = std::max(first, top);
  const std::size_t to = std::min(last, top + shown - 1);
  std::size_t columns = 0;
  // Rows below the last line have no text to measure, so the loop ends with the buffer even when
  // the range goes on.
  for (std::size_t line = from; line <= std::min(to, buffer.LineCount() - 1); ++line) {
    columns = std::max(columns, buffer.Column(buffer.LineStart(line) + buffer.LineLength(line)));
  }
  // Two columns more: the caret after the last, and a glyph wider than its cell.
  const std::size_t right =
      columns + 2 - std::min(columns + 2, static_cast<std::size_t>(horizontalScrollBar()->value()));
  // The inner minimum above keeps the unsigned subtraction from wrapping. For a longest line of 30
  // columns scrolled by 10, right is 32 - 10 = 22, which at 8 pixels a column gives 2 + 176 + 1 =
  // 179 pixels; scrolled by 80 it is 0.
  const int width = std::min(viewport()->width(), static_cast<int>(std::ceil(kMargin + right * charWidth_)) + 1);
  return QRect(0, static_cast<int>(from - top) * lineHeight_, width, static_cast<int>(to - from + 1) * lineHeight_);
}

// Looks up each byte's glyph once per font, so that painting needs no lookup. It must run again
// whenever the font changes.
void QtMemoView::MeasureFont() {
  const QFontMetricsF metrics(font());
  charWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  rawFont_ = QRawFont::fromFont(font());
  for (unsigned byte = 0; byte < 256; ++byte) {
    const QChar c(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(byte))));
    int found = 1;
    glyph_[byte] = 0;
    if (rawFont_.isValid()) rawFont_.glyphIndexesForChars(&c, 1, &glyph_[byte], &found);
    // Glyph 0 stands for a character the font lacks. Such a byte, or one whose advance is not the
    // column's width, is left out of the glyph run, and PaintRun centres it in its cell by itself.
    fitsColumn_[byte] = glyph_[byte] != 0 && std::abs(metrics.horizontalAdvance(c) - charWidth_) < 0.01;
  }
}

// At least one, even while the viewport is lower than a row. A height of 300 with rows of 16 gives
// 18; the 12 pixels left over show the cut row.
int QtMemoView::FullRows() const { return std::max(1, viewport()->height() / lineHeight_); }

int QtMemoView::FullColumns() const {
  return std::max(1, static_cast<int>((viewport()->width() - kMargin) / charWidth_));
}

void QtMemoView::UpdateScrollBars() {
  if (!memo_) return;
  scrollBarsStale_ = false;
  const TextBuffer& buffer = memo_->Buffer();
  const int rows = FullRows();
  // 500 lines with 18 full rows give a maximum of 482, so the last page is a full one. When the
  // text gets shorter, the bar pulls its value back into the new range by itself.
  verticalScrollBar()->setRange(0, std::max(0, ToInt(buffer.LineCount()) - rows));
  verticalScrollBar()->setPageStep(rows);
  // One column more than the longest line, for the caret at its end.
  const int columns = FullColumns();
  horizontalScrollBar()->setRange(0, std::max(0, ToInt(buffer.LongestLine() + 1) - columns));
  horizontalScrollBar()->setPageStep(columns);
}

void QtMemoView::EnsureCaretVisible() {
  scrollCaretPending_ = false;
  if (!memo_) return;
  // After a key or a click the catch-up may not have run yet, and the old range would cut off the
  // new position.
  if (scrollBarsStale_) UpdateScrollBars();
  const MemoCell origin =
      OriginShowingCaret(memo_->Buffer(), memo_->Selection(), Origin(), static_cast<std::size_t>(FullRows()),
                         static_cast<std::size_t>(FullColumns()));
  verticalScrollBar()->setValue(ToInt(origin.line));
  horizontalScrollBar()->setValue(ToInt(origin.column));
}

MemoCell QtMemoView::Origin() const {
  return {static_cast<std::size_t>(verticalScrollBar()->value()),
          static_cast<std::size_t>(horizontalScrollBar()->value())};
}

QRectF QtMemoView::CaretRect() const {
  const MemoCell caret = CaretCell(memo_->Buffer(), memo_->Selection());
  const int row = ToInt(caret.line) - verticalScrollBar()->value();
  const int column = ToInt(caret.column) - horizontalScrollBar()->value();
  return QRectF(kMargin + column * charWidth_, row * lineHeight_, 1, lineHeight_);
}

// Places each byte by its index times the column width, so differences between glyph widths never
// add up along a line. Bytes that fit their column are gathered and drawn in one call at the end;
// the others are drawn singly.
void QtMemoView::PaintRun(QPainter& painter, std::string_view bytes, qreal x, int y, const QColor& color) const {
  painter.setPen(color);
  const int inset = lineHeight_ / 6;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(bytes.size()));
  positions.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == ' ') continue;
    const qreal left = static_cast<qreal>(i) * charWidth_;
    if (!Cp1252IsControl(byte) && fitsColumn_[byte]) {
      glyphs.append(glyph_[byte]);
      positions.append(QPointF(left, 0));
      continue;
    }
    const QRectF cell(x + left, y, charWidth_, lineHeight_);
    if (Cp1252IsControl(byte)) {
      // A control character shows as an empty box inside its cell: in a cell of 8 by 18 the inset
      // is 3 and the box is 5 by 11.
      painter.drawRect(cell.adjusted(1, inset, -2, -inset - 1));
    } else {
      painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop,
                       QString(QChar(static_cast<char16_t>(Cp1252ToUnicode(byte)))));
    }
  }
  if (glyphs.isEmpty()) return;
  QGlyphRun run;
  run.setRawFont(rawFont_);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  // A glyph run is placed by its baseline, drawText by the top of the cell; hence the ascent here.
  painter.drawGlyphRun(QPointF(x, y + ascent_), run);
}

void QtMemoView::paintEvent(QPaintEvent* event) {
  if (!memo_) return;
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& colors = palette();
  const QRect& rect = event->rect();
  // QRect::bottom() is the last pixel row inside, so one is added to pass an end just beyond it.
  const MemoPaintArea area{Origin(), static_cast<std::size_t>(FullColumns()), lineHeight_, rect.top(),
                           rect.bottom() + 1};
  PaintRows(memo_->Buffer(), memo_->Selection(), area,
            [&](int row, std::size_t column, std::string_view bytes, bool selected) {
              const qreal x = kMargin + static_cast<qreal>(column) * charWidth_;
              const int y = row * lineHeight_;
              if (selected) {
                painter.fillRect(QRectF(x, y, static_cast<qreal>(bytes.size()) * charWidth_, lineHeight_),
                                 colors.color(QPalette::Highlight));
              }
              PaintRun(painter, bytes, x, y, colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
            });
  // Painted last, or the highlight and the text would cover it.
  if (hasFocus() && caretOn_) painter.fillRect(CaretRect(), colors.color(QPalette::Text));
}

void QtMemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  // Only a request still pending moves the view; a resize alone does not bring back a caret that
  // was scrolled away.
  if (scrollCaretPending_ && isVisible()) EnsureCaretVisible();
}

void QtMemoView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  UpdateScrollBars();
  // Answers a ScrollCaret that came while the view was hidden, which CatchUp leaves pending.
  if (scrollCaretPending_) EnsureCaretVisible();
}

void QtMemoView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Measured first, since the ranges are worked out from the new cell size.
    MeasureFont();
    UpdateScrollBars();
    viewport()->update();
  }
}

// Within a page, a vertical scroll moves what is shown and paints only the
// rows it brings in.
void QtMemoView::scrollContentsBy(int dx, int dy) {
  if (dx == 0 && std::abs(dy) < FullRows()) viewport()->scroll(0, dy * lineHeight_);
  else viewport()->update();
}

// Shows the caret at once, so it stays solid while someone types. The flash time is a whole cycle,
// so 1000 ms switches it every 500; at zero or less it never blinks and stays on.
void QtMemoView::RestartBlink() {
  caretOn_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

void QtMemoView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == catchUp_.timerId()) {
    CatchUp();
    return;
  }
  // Other timers belong to the base class.
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  // Rounds outwards: a caret at x 98.4 touches pixels 98 and 99, and both must be repainted.
  if (memo_) viewport()->update(CaretRect().toAlignedRect());
}

void QtMemoView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void QtMemoView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

// The model's calls back into the view during RunCommand only schedule a catch-up, so the
// scrolling the command asks for is done here, at once. The clipboard is handed over as a function
// and is read only if the command calls it.
void QtMemoView::Perform(const MemoCommand& command) {
  const MemoOutcome outcome = RunCommand(*memo_, command, static_cast<std::size_t>(FullRows()),
                                         [] { return ToCp1252(QApplication::clipboard()->text()); });
  if (outcome.beep) QApplication::beep();
  if (outcome.clipboard) QApplication::clipboard()->setText(ToClipboard(*outcome.clipboard));
  if (outcome.scrollLines != 0) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(outcome.scrollLines));
  }
  if (outcome.showCaret) EnsureCaretVisible();
}

void QtMemoView::keyPressEvent(QKeyEvent* event) {
  if (!memo_) {
    event->ignore();
    return;
  }
  // Ctrl with Alt is AltGr on Windows keyboards, which types characters.
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool alt = mods & Qt::AltModifier;
  const bool ctrl = (mods & Qt::ControlModifier) && !alt;
  if (const std::optional<MemoKey> key = KeyOf(event->key())) {
    if (const auto command = CommandForKey(*key, mods & Qt::ShiftModifier, ctrl)) {
      Perform(*command);
      return;
    }
  }
  // Tested after the commands, so a Ctrl combination without a command is not typed as its letter.
  const bool shortcut = (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !alt;
  if (!shortcut && Printable(event->text())) {
    Perform(Typed(ToCp1252(event->text())));
    return;
  }
  // An ignored key goes on to the parent widget.
  event->ignore();
}

std::size_t QtMemoView::PositionAt(const QPoint& point) const {
  // During a drag the point may lie outside the viewport, so either coordinate can be negative.
  return PositionAtPoint(memo_->Buffer(), Origin(), point.x() - kMargin, point.y(), charWidth_, lineHeight_);
}

void QtMemoView::mousePressEvent(QMouseEvent* event) {
  if (!memo_ || event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  memo_->SetCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  EnsureCaretVisible();
}

void QtMemoView::mouseMoveEvent(QMouseEvent* event) {
  if (!memo_ || !(event->buttons() & Qt::LeftButton)) return;
  memo_->SetCaret(PositionAt(event->position().toPoint()), true);
  EnsureCaretVisible();
}

void QtMemoView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!memo_ || event->button() != Qt::LeftButton) return;
  memo_->SelectWord(PositionAt(event->position().toPoint()));
  EnsureCaretVisible();
}

void QtMemoView::contextMenuEvent(QContextMenuEvent* event) {
  if (!memo_) return;
  using Kind = MemoCommand::Kind;
  const bool clipboardHasText = !QApplication::clipboard()->text().isEmpty();
  // No parent: the menu runs its own event loop, in which the view may go.
  QPointer<QtMemoView> alive(this);
  QMenu menu;
  std::vector<std::pair<QAction*, Kind>> entries;
  // Pairs each action with its command, so the one chosen can be found by its pointer once the
  // menu closes.
  auto add = [&](const char* caption, Kind kind) {
    QAction* action = menu.addAction(QString::fromLatin1(caption));
    action->setEnabled(CommandEnabled(*memo_, kind, clipboardHasText));
    entries.emplace_back(action, kind);
  };
  add("Undo", Kind::Undo);
  menu.addSeparator();
  add("Cut", Kind::Cut);
  add("Copy", Kind::Copy);
  add("Paste", Kind::Paste);
  add("Delete", Kind::Delete);
  menu.addSeparator();
  add("Select All", Kind::SelectAll);
  QAction* chosen = menu.exec(event->globalPos());
  // The view must be tested first, because memo_ is a member of it and gone with it. A menu closed
  // without a choice returns null.
  if (!alive || !memo_ || chosen == nullptr) return;
  for (const auto& [action, kind] : entries) {
    if (action == chosen) Perform(MemoCommand{kind, {}, false, {}});
  }
}
