// The message and error boxes as they open on the screen: where the text
// breaks, how wide the box gets, and where it sits.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "commandline/UsageText.h"
#include "ui/TApplication.h"

namespace {

// The real application object for the whole run.
class ApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // A box the test fails to find still closes, so the run cannot hang.
    setenv("OMVI_BOX_TIMEOUT_MS", "10000", 1);
    app_ = std::make_unique<TApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "box_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TApplication> app_;
};

const auto* const environment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

struct Seen {
  QStringList rows;  // the text as the box breaks it
  QString help;      // the paragraph after it
  bool icon = false;
  QRect frame;
  QRect screen;
  std::string standardError;
};

// Opens a box, looks at it once it is on the screen, and closes it.
Seen Look(const std::function<void()>& open) {
  Seen seen;
  QTimer::singleShot(0, [&seen] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (label->objectName() == QLatin1String("text")) seen.rows = label->text().split(QLatin1Char('\n'));
      else if (label->objectName() == QLatin1String("help")) seen.help = label->text();
      else if (!label->pixmap().isNull()) seen.icon = true;
    }
    seen.frame = box->frameGeometry();
    seen.screen = box->screen()->availableGeometry();
    box->close();
  });
  testing::internal::CaptureStderr();
  open();
  seen.standardError = testing::internal::GetCapturedStderr();
  return seen;
}

void ExpectCentred(const Seen& seen) {
  EXPECT_LE(std::abs(seen.frame.center().x() - seen.screen.center().x()), 1) << seen.frame.x();
  EXPECT_LE(std::abs(seen.frame.center().y() - seen.screen.center().y()), 1) << seen.frame.y();
}

TEST(Box, UsageTextKeepsItsOwnLinesAndIsCentred) {
  const Seen seen = Look([] { ShowMessage(UsageText()); });

  EXPECT_EQ(seen.rows, QString::fromStdString(UsageText()).split(QStringLiteral("\r\n")));
  EXPECT_FALSE(seen.icon);
  ExpectCentred(seen);
}

TEST(Box, ErrorBoxHasItsIconAndTheMessageOnOneLine) {
  const Seen seen = Look([] { Application->ShowException("Invalid port number (COM7)"); });

  EXPECT_EQ(seen.rows, QStringList{QStringLiteral("Invalid port number (COM7)")});
  EXPECT_TRUE(seen.icon);
  ExpectCentred(seen);
}

// A failure's help follows the message in the box, as a paragraph of its
// own, and on standard error; a long one wraps rather than widening the box.
TEST(Box, AFailuresHelpFollowsItsMessageInTheBoxAndOnStandardError) {
  const std::string help =
      "cannot open /dev/ttyUSB0: Permission denied; join the group dialout that owns it: sudo "
      "adduser \"$USER\" dialout, then log in again";
  const Seen seen = Look([&help] {
    Application->Dispatch([&help] {
      throw FailureError({FailureKind::PortRefused, "Can't open device COM1", "cannot open /dev/ttyUSB0",
                          "Permission denied",
                          "join the group dialout that owns it: sudo adduser \"$USER\" "
                          "dialout, then log in again"});
    });
  });

  EXPECT_EQ(seen.rows, QStringList{QStringLiteral("Can't open device COM1.")});
  EXPECT_EQ(seen.help.toStdString(), help);
  EXPECT_EQ(seen.standardError, "Can't open device COM1.\n" + help + "\n");
  EXPECT_LT(seen.frame.width(), seen.screen.width());
  ExpectCentred(seen);
}

// Without help the box holds the message alone.
TEST(Box, AFailureWithoutHelpShowsItsMessageAlone) {
  const Seen seen = Look([] { Application->ShowFailure({FailureKind::Write, "Stream-Write-Fehler", {}, {}, {}}); });

  EXPECT_EQ(seen.rows, QStringList{QStringLiteral("Stream-Write-Fehler.")});
  EXPECT_TRUE(seen.help.isEmpty());
  EXPECT_EQ(seen.standardError, "Stream-Write-Fehler.\n");
}

struct WideLine {
  const char* name;
  std::string text;
};

void PrintTo(const WideLine& line, std::ostream* out) { *out << line.name; }

class WiderThanTheScreen : public testing::TestWithParam<WideLine> {};

// Cut only so that the box fits the screen, and nothing of the text lost.
TEST_P(WiderThanTheScreen, IsCutToFitAndLosesNothing) {
  const Seen seen = Look([] { ShowMessage(GetParam().text); });

  EXPECT_GT(seen.rows.size(), 1);
  EXPECT_EQ(seen.rows.join(QString()).toStdString(), GetParam().text);
  EXPECT_LE(seen.frame.width(), seen.screen.width());
  ExpectCentred(seen);
}

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "reading ";
  return text;
}

INSTANTIATE_TEST_SUITE_P(, WiderThanTheScreen,
                         testing::Values(WideLine{"RejectedField4KiB",
                                                  "handshake " + std::string(4096, 'N') + " not supported"},
                                         WideLine{"Words", Words(200)}),
                         [](const auto& info) { return info.param.name; });

TEST(Box, LineOfWordsBreaksBetweenWords) {
  const Seen seen = Look([] { ShowMessage(Words(200)); });

  for (const QString& row : seen.rows) EXPECT_TRUE(row.startsWith(QStringLiteral("reading"))) << row.toStdString();
}

}  // namespace
