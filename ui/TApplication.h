// The application object: title, icon, event loop, quit request, the error box
// around every event handler, and the hand-off of work to the UI thread.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/Failure.h"
#include "ui/TObject.h"

class TForm;

class TApplication : public TObject {
 public:
  TApplication(int argc, char** argv);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  std::string Title;

  // The command-line arguments as the system splits them; a missing one reads
  // as empty. ParamStr(0) is the program file.
  int ParamCount() const;
  std::string ParamStr(int index) const;

  // Creates a form, stores it in `ref` before its creation event runs, and
  // makes the first form created the main form.
  template <class Form>
  void CreateForm(Form*& ref) {
    auto form = std::make_unique<Form>();
    ref = form.get();
    AdoptForm(std::move(form));
  }

  // Shows the main form and dispatches events until a quit request is taken;
  // then destroys the forms. Returns at once when the request came earlier.
  void Run();
  // Posts the quit request; the caller runs on to its end.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The process's exit code when the program ends.
  int ExitCode = 0;
  // True when no display could be had: boxes then close at once, their texts
  // going to standard error only.
  bool Headless() const { return headless_; }

  // Runs an event handler; an exception it throws is shown as ShowException
  // shows it and the rest of the handler is skipped.
  void Dispatch(const std::function<void()>& handler);
  // The error box: the message (with a full stop where due), a stop icon, one
  // OK button, the title as caption. Also written to standard error.
  void ShowException(const std::string& message);
  // The error box with the failure's message. Its help (the device or file,
  // the system's reason, what would help) follows in the box as a paragraph
  // of its own, and on standard error on a line of its own.
  void ShowFailure(const Failure& failure);
  // The error box with the exception's message; a FailureError's as
  // ShowFailure shows it.
  void ShowException(const std::exception& error);

  // Runs the function on the UI thread through Dispatch, in posting order.
  // Callable from any thread.
  void Queue(std::function<void()> work);

  // Shows the busy mouse pointer until ShowBusy(false).
  void ShowBusy(bool busy);

  // Raised through Dispatch, on the UI thread, when the system asks the program
  // to end (on POSIX the signals SIGTERM, SIGHUP, SIGINT and SIGQUIT). Several
  // requests that come before it runs are raised once.
  TNotifyEvent OnTerminateSignal;
  // Takes the requests to end from this moment on, so that none ends the
  // process before OnTerminateSignal can be raised: the first thing main()
  // does. The application does it too; once is enough.
  static void WatchTerminateSignals();
  // Raises OnTerminateSignal now for a request that has come and not been
  // raised yet, for code that runs long without dispatching events.
  void HandleTerminateSignal();
  // Forgets the requests that have come until now.
  void DiscardTerminateSignals();

  class Backend;

 private:
  void AdoptForm(std::unique_ptr<TForm> form);
  // The backend's loop: dispatches events until the quit request is taken.
  void RunEventLoop();
  // Backend: empties the requests to end that have come; true when one has
  // come since the last call.
  bool DrainTerminateSignals();

  std::vector<std::string> args_;
  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<TForm>> forms_;
  bool terminated_ = false;
  bool headless_ = false;
};

extern TApplication* Application;

// The plain message box: the text with its own line breaks, the title as
// caption, no icon, one OK button that Enter and Esc press, centred on the
// screen. Also written to standard error. The help, where there is one,
// follows as ShowFailure shows it.
void ShowMessage(const std::string& text, const std::string& help = {});
