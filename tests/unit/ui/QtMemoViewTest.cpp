// The text area with its real Qt view on a real form, driven by key, mouse and
// wheel events as a person would drive it.
#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "ui/TForm.h"
#include "ui/TMemo.h"
#include "ui/qt/QtNative.h"

namespace {

using namespace std::string_literals;

// Qt for the whole run, ended before the program's statics go, which Qt's
// own statics would otherwise precede.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "memo_view_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The text area as the window lays it out.
class MemoView : public testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>();
    form_->SetFont("MS Sans Serif", 8);
    form_->SetClientSize(571, 494);
    memo_ = std::make_unique<TMemo>(form_.get());
    memo_->SetBounds(8, 8, 553, 425);
    memo_->SetTabOrder(2);
    view_ = static_cast<QAbstractScrollArea*>(memo_->native().widget);
  }

  void TearDown() override {
    memo_.reset();
    form_.reset();
  }

  void Show() {
    form_->Show();
    memo_->SetFocus();
    QApplication::processEvents();
  }

  // The point in the middle of the cell in front of a column of a line.
  QPoint At(int line, int column) const {
    const QFontMetricsF metrics(view_->font());
    const qreal lineHeight = std::ceil(metrics.lineSpacing());
    return QPointF(2 + (column + 0.3) * metrics.horizontalAdvance(QLatin1Char('0')), (line + 0.5) * lineHeight)
        .toPoint();
  }

  // Characters as a keyboard delivers them, one key press each.
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(view_, &press);
    }
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view_, key, modifiers); }

  QScrollBar* Vertical() const { return view_->verticalScrollBar(); }
  QScrollBar* Horizontal() const { return view_->horizontalScrollBar(); }

  std::unique_ptr<TForm> form_;
  std::unique_ptr<TMemo> memo_;
  QAbstractScrollArea* view_ = nullptr;
};

TEST_F(MemoView, TypingReachesTheBuffer) {
  Show();
  Type(QStringLiteral("ab"));
  Key(Qt::Key_Return);
  Type(QStringLiteral("\u00E4\u20AC"));
  EXPECT_EQ(memo_->Text(), "ab\r\n\xE4\x80");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Home);
  Key(Qt::Key_Backspace);  // takes the CR LF as one
  EXPECT_EQ(memo_->Text(), "ab\xE4");
  EXPECT_EQ(memo_->Selection().Caret(), 2u);
  Key(Qt::Key_Left, Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(memo_->Text(), "a\xE4");
  Key(Qt::Key_A, Qt::ControlModifier);
  Type(QStringLiteral("new"));
  EXPECT_EQ(memo_->Text(), "new");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(memo_->Text(), "a\xE4");
}

TEST_F(MemoView, ClipboardKeys) {
  Show();
  memo_->SetText("one\r\ntwo");
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_End, Qt::ShiftModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one"));
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(memo_->Text(), "\r\ntwo");
  // Pasted line breaks arrive as Enter types them; a missing character as '?'.
  QApplication::clipboard()->setText(QStringLiteral("x\ny\u4E2D"));
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(memo_->Text(), "\r\ntwox\r\ny?");
}

// Arrivals come faster than the view repaints: the model has each at once,
// and the view shows the end once it catches up, with no later arrival to
// prompt it.
TEST_F(MemoView, ArrivalsKeepTheEndInView) {
  Show();
  auto arrive = [&](const std::string& bytes) {
    memo_->Append(bytes);
    memo_->CaretToEnd();
    memo_->ScrollCaret();
  };
  arrive("first\r\n");
  QApplication::processEvents();
  for (int i = 0; i < 300; ++i) arrive("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(memo_->Buffer().LineCount(), 302u);
  EXPECT_EQ(memo_->Selection().Caret(), memo_->Buffer().Size());
  const int lastTop = 302 - Vertical()->pageStep();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Vertical()->value() == lastTop; }, 5000));
  EXPECT_EQ(Vertical()->maximum(), lastTop);

  arrive(std::string(3000, 'w'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Horizontal()->value() > 2000; }, 5000));
  Key(Qt::Key_Home);
  EXPECT_EQ(Horizontal()->value(), 0);
}

// The view repaints only the rows a change touches and scrolls what it shows
// by moving it: what is on the screen must still be what a full paint shows,
// after each arrival, a scroll by arrivals with tabs, a grown last line and a
// selection.
TEST_F(MemoView, RepaintsOfChangedRowsShowWhatAFullPaintShows) {
  Show();
  view_->clearFocus();  // no blinking caret between the two pictures
  QWidget* window = view_->window();
  // The view catches up within its pace; a row it missed would stay wrong.
  auto shownAsPainted = [&] {
    QTest::qWait(2 * 80);
    return QTest::qWaitFor(
        [&] {
          const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
          return screen.convertToFormat(QImage::Format_RGB32) ==
                 window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        },
        5000);
  };
  auto arrive = [&](const std::string& bytes) {
    memo_->Append(bytes);
    memo_->CaretToEnd();
    memo_->ScrollCaret();
  };
  for (int i = 0; i < 3; ++i) {
    arrive("line " + std::to_string(i) + "\r\n");
    EXPECT_TRUE(shownAsPainted()) << "arrival " << i;
  }
  arrive(Lines(Vertical()->pageStep() + 2));
  EXPECT_TRUE(shownAsPainted()) << "past the end of the page";
  for (int i = 0; i < 3; ++i) {
    arrive("next\t\t" + std::to_string(i) + "\r\n");
    EXPECT_TRUE(shownAsPainted()) << "scrolled by arrival " << i;
  }
  arrive("part");
  arrive(" more");
  EXPECT_TRUE(shownAsPainted()) << "the last line grown";
  memo_->SelectAll();
  EXPECT_TRUE(shownAsPainted()) << "all selected";
  arrive("\r\nend\r\n");
  EXPECT_TRUE(shownAsPainted()) << "selection gone with the arrival";
}

TEST_F(MemoView, KeysAndWheelScroll) {
  Show();
  memo_->SetText(Lines(500));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Vertical()->value(), Vertical()->maximum());
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Vertical()->value(), 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Vertical()->value(), Vertical()->pageStep());
  EXPECT_EQ(memo_->Buffer().LineOf(memo_->Selection().Caret()), static_cast<std::size_t>(Vertical()->pageStep()));

  const int before = Vertical()->value();
  const QPoint inside(50, 50);
  QWheelEvent wheel(inside, view_->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_->viewport(), &wheel);
  EXPECT_GT(Vertical()->value(), before);
}

TEST_F(MemoView, ClickAndDragSelect) {
  Show();
  memo_->SetText("hello world\r\nsecond line");
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, 6));
  EXPECT_EQ(memo_->Selection().Caret(), 6u);
  QTest::mousePress(view_->viewport(), Qt::LeftButton, Qt::NoModifier, At(0, 6));
  QTest::mouseMove(view_->viewport(), At(1, 3));
  QTest::mouseRelease(view_->viewport(), Qt::LeftButton, Qt::NoModifier, At(1, 3));
  EXPECT_EQ(memo_->Selection().SelectedText(), "world\r\nsec");
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::NoModifier, At(7, 40));  // below the text
  EXPECT_EQ(memo_->Selection().Caret(), memo_->Buffer().Size());
}

// Start-up loads the text and scrolls to its end before the window is shown.
TEST_F(MemoView, ScrollRequestedBeforeShowHappensWhenShown) {
  memo_->SetText(Lines(1000));
  memo_->CaretToEnd();
  memo_->ScrollCaret();
  Show();
  EXPECT_GT(Vertical()->maximum(), 0);
  EXPECT_EQ(Vertical()->value(), Vertical()->maximum());
}

TEST_F(MemoView, TextBeyondTheCapacityIsRefused) {
  Show();
  memo_->SetCapacity(10);
  memo_->SetText("12345");
  try {
    memo_->Append("123456");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Text \u00FCberschreitet Memo-Kapazit\u00E4t");
  }
  EXPECT_EQ(memo_->Text(), "12345");
  EXPECT_THROW(memo_->SetText("12345678901"), std::runtime_error);
  EXPECT_EQ(memo_->Text(), "12345");
  memo_->Append("abcde");
  EXPECT_EQ(memo_->Text(), "12345abcde");
  Key(Qt::Key_End, Qt::ControlModifier);
  Type(QStringLiteral("x"));
  EXPECT_EQ(memo_->Text(), "12345abcde");
}

TEST_F(MemoView, ReadOnlyRefusesEdits) {
  Show();
  memo_->SetText("abc");
  memo_->SetReadOnly(true);
  Type(QStringLiteral("x"));
  Key(Qt::Key_Delete);
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(memo_->Text(), "abc");
}

TEST_F(MemoView, NulIsKeptAndShownAsAMark) {
  Show();
  memo_->SetText("a\0b\r\n"s);
  const QImage withNul = view_->viewport()->grab().toImage();
  EXPECT_EQ(memo_->Text(), "a\0b\r\n"s);
  memo_->SetText("a b\r\n");
  const QImage withBlank = view_->viewport()->grab().toImage();
  EXPECT_NE(withNul, withBlank);
}

// Each byte is drawn as its own glyph: rows that differ in one byte look different.
TEST_F(MemoView, EveryByteShowsItsOwnGlyph) {
  Show();
  auto shown = [&](const std::string& text) {
    memo_->SetText(text);
    QApplication::processEvents();
    return view_->viewport()->grab().toImage();
  };
  const std::pair<std::string, std::string> pairs[] = {
      {"", "x"}, {"abc", "abd"}, {"x\xe4", "x\xf6"}, {"x\x80", "x\x9c"}, {"w w", "w  w"}};
  for (const auto& [one, other] : pairs) EXPECT_NE(shown(one), shown(other)) << one << " / " << other;
}

// The first row right of the caret, which stands at the start.
TEST_F(MemoView, ATabIsShownAsBlankSpaceToTheNextStop) {
  Show();
  const QRect row(4, 0, view_->viewport()->width() - 4, At(1, 0).y() - At(0, 0).y());
  memo_->SetText("a\tb\r\n");
  const QImage withTab = view_->viewport()->grab(row).toImage();
  memo_->SetText("a       b\r\n");
  EXPECT_EQ(withTab, view_->viewport()->grab(row).toImage());
  memo_->SetText("a\x01b\r\n");
  EXPECT_NE(withTab, view_->viewport()->grab(row).toImage());  // a control byte still shows its mark
}

}  // namespace
