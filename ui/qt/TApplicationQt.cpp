#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>

#include "ui/ApplicationTitle.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/posix/TerminationSignals.h"
#include "ui/qt/PlatformChoice.h"

namespace {

// Standard error carries the program's own messages; Qt's notes about its
// platform (no runtime folder, an offscreen plugin) would only bury them.
QtMessageHandler standardQtHandler = nullptr;

void KeepSeriousQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (standardQtHandler) standardQtHandler(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Once per process: the handler it replaces is the one it hands on to.
void FilterQtMessages() {
  static const QtMessageHandler standard = qInstallMessageHandler(KeepSeriousQtMessages);
  standardQtHandler = standard;
}

// Paints go to an X display over the connection, not through shared memory:
// before painting into shared memory again, Qt waits for a round trip to the
// display, which would wake the UI thread and the connection's thread once
// more for every arrival on a quiet line. The text area sends little: the
// rows that changed, and it scrolls on the display's side. A choice made in
// the environment stands.
void PaintOverTheDisplayConnection() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace

class TApplication::Backend {
 public:
  // In this order: the requests to end are taken first (main() has done it
  // already, and given closed standard streams their stand-ins); the platform
  // is chosen before Qt starts, which would abort on one it cannot load; the
  // display probe is let go only once Qt holds a connection of its own.
  Backend(int argc, char** argv) : argc_(argc) {
    signalPipe = termination_signals::Watch();
    FilterQtMessages();
    PaintOverTheDisplayConnection();
    PlatformChoice choice = ChoosePlatform(ApplicationTitleFromPath(argc > 0 ? argv[0] : ""));
    headless = choice.headless;
    app.emplace(argc_, argv);
    choice.probe.reset();
  }

  bool headless = false;
  int signalPipe = -1;

 private:
  int argc_;  // QApplication keeps a reference to it

 public:
  std::optional<QApplication> app;
  std::unique_ptr<QSocketNotifier> signalWatch;
};

TApplication::TApplication(int argc, char** argv)
    : args_(argv, argv + argc), backend_(std::make_unique<Backend>(argc, argv)) {
  Application = this;
  headless_ = backend_->headless;
  Title = ApplicationTitleFromPath(QCoreApplication::applicationFilePath().toStdString());
  // The program decides when it ends: closing a window only asks it to.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  // The desktop entry's name: a Wayland compositor finds the entry, and with
  // it the icon and the name, by the window's app_id, which this sets.
  QGuiApplication::setDesktopFileName(QStringLiteral("omvi_32"));
  if (backend_->signalPipe >= 0) {
    backend_->signalWatch = std::make_unique<QSocketNotifier>(backend_->signalPipe, QSocketNotifier::Read);
    QObject::connect(backend_->signalWatch.get(), &QSocketNotifier::activated, [this] { HandleTerminateSignal(); });
  }
  // A session that ends closes the window as the close box does.
  QObject::connect(&*backend_->app, &QGuiApplication::commitDataRequest, [this] {
    if (!forms_.empty()) forms_.front()->Close();
  });
}

TApplication::~TApplication() {
  forms_.clear();
  if (Application == this) Application = nullptr;
}

void TApplication::RunEventLoop() { QApplication::exec(); }

bool TApplication::DrainTerminateSignals() { return termination_signals::Drain(); }
void TApplication::WatchTerminateSignals() { termination_signals::Watch(); }

// Posted, so that the caller runs on and events already waiting come first. A
// request made before the loop runs is kept in terminated_, since the loop
// forgets earlier exit requests when it starts.
void TApplication::Terminate() {
  terminated_ = true;
  QMetaObject::invokeMethod(
      &*backend_->app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::Queue(std::function<void()> work) {
  QMetaObject::invokeMethod(
      &*backend_->app, [this, work = std::move(work)] { Dispatch(work); }, Qt::QueuedConnection);
}

void TApplication::ShowBusy(bool busy) {
  if (busy) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else QApplication::restoreOverrideCursor();
}
