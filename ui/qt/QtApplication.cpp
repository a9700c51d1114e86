#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMetaObject>

#include "ui/ApplicationTitle.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"

class TApplication::Backend {
 public:
  Backend(int argc, char** argv) : argc_(argc), app(argc_, argv) {}

 private:
  int argc_;  // QApplication keeps a reference to it

 public:
  QApplication app;
};

TApplication::TApplication(int argc, char** argv)
    : args_(argv, argv + argc), backend_(std::make_unique<Backend>(argc, argv)) {
  Application = this;
  Title = ApplicationTitleFromPath(QCoreApplication::applicationFilePath().toStdString());
  // The program decides when it ends: closing a window only asks it to.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  // A session that ends closes the window as the close box does.
  QObject::connect(&backend_->app, &QGuiApplication::commitDataRequest, [this] {
    if (!forms_.empty()) forms_.front()->Close();
  });
}

TApplication::~TApplication() {
  forms_.clear();
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  if (!terminated_ && !forms_.empty()) {
    forms_.front()->Show();
    if (!terminated_) QApplication::exec();
  }
  forms_.clear();
}

// Posted, so that the caller runs on and events already waiting come first. A
// request made before the loop runs is kept in terminated_, since the loop
// forgets earlier exit requests when it starts.
void TApplication::Terminate() {
  terminated_ = true;
  QMetaObject::invokeMethod(&backend_->app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::Queue(std::function<void()> work) {
  QMetaObject::invokeMethod(
      &backend_->app, [this, work = std::move(work)] { Dispatch(work); }, Qt::QueuedConnection);
}

void TApplication::ShowBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QApplication::restoreOverrideCursor();
}
