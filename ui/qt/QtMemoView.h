// The Qt view of a TMemo. It paints only the lines in sight, and of a long line
// only the columns in sight, so its cost does not depend on the length of the
// text. Both scroll bars, no wrapping, a fixed-pitch font so that a byte is a
// column. Bytes show as Windows-1252; control bytes other than the line
// breaks show as a box.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QRawFont>
#include <QRect>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "ui/MemoCommands.h"
#include "ui/MemoRow.h"
#include "ui/RepaintPace.h"

class MemoModel;

class QtMemoView final : public QAbstractScrollArea {
 public:
  explicit QtMemoView(QWidget* parent);

  void Attach(MemoModel* memo);
  void TextChanged();
  void TextAppended();
  void CaretMoved();
  void ScrollCaret();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void MeasureFont();
  // Changes from the model are shown by CatchUp, at the pace RepaintPace sets.
  void ScheduleCatchUp();
  void CatchUp();
  void TextGrewOrChanged();
  void RepaintChanged();
  // The viewport's rows that show lines first to last, as far right as the
  // text in them reaches; empty when none is in sight.
  QRect RowsArea(std::size_t first, std::size_t last) const;
  void UpdateScrollBars();
  void EnsureCaretVisible();
  // The first line and column in sight.
  MemoCell Origin() const;
  QRectF CaretRect() const;
  int FullRows() const;
  int FullColumns() const;
  std::size_t PositionAt(const QPoint& point) const;
  void PaintRun(QPainter& painter, std::string_view bytes, qreal x, int y, const QColor& color) const;
  void RestartBlink();
  void Perform(const MemoCommand& command);

  MemoModel* memo_ = nullptr;
  qreal charWidth_ = 1;  // fonts advance by fractions of a pixel
  int lineHeight_ = 1;
  int ascent_ = 0;
  // Bytes whose glyph the font has, exactly one column wide; the others are
  // drawn one by one in their cell, with the fonts that have them.
  std::array<bool, 256> fitsColumn_{};
  // The glyphs of those bytes, drawn by index: a string would go through the
  // text layout and shaping at every paint.
  QRawFont rawFont_;
  std::array<quint32, 256> glyph_{};
  bool caretOn_ = true;
  bool scrollBarsStale_ = false;  // the text changed since the bars were set
  bool scrollCaretPending_ = false;
  // What changed since the last catch-up, so that it repaints only those
  // rows: the lines dirtyFrom_ to dirtyTo_ (kNothing: none, or to the bottom),
  // and the lines that held the caret and the selection then (markedLines_)
  // and now.
  static constexpr std::size_t kNothing = SIZE_MAX;
  std::size_t dirtyFrom_ = 0;
  std::size_t dirtyTo_ = kNothing;
  std::size_t knownLines_ = 0;  // the line count when the text last changed
  std::pair<std::size_t, std::size_t> markedLines_{0, 0};
  QBasicTimer blink_;
  QBasicTimer catchUp_;
  RepaintPace pace_;
};
