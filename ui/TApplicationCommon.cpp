// The parts of the application object that every backend shares.
#include <cstdlib>
#include <exception>
#include <string>

#include "ui/ApplicationTitle.h"
#include "ui/Boxes.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"

TApplication* Application = nullptr;

namespace {

// OMVI_BOX_TIMEOUT_MS lets unattended runs get past the boxes.
int BoxAutoCloseMs() {
  const char* value = std::getenv("OMVI_BOX_TIMEOUT_MS");
  return value ? std::atoi(value) : 0;
}

// `help` follows the box's text, where it is not empty: on standard error on a
// line of its own, in the box as a paragraph of its own.
void ShowAndLog(BoxKind kind, const std::string& text, const std::string& help = {}) {
  WriteBoxTextToStandardError(text);
  if (!help.empty()) WriteBoxTextToStandardError(help);
  // Nobody could press OK: the box is closed as soon as it would open.
  if (Application && Application->Headless()) return;
  ShowBox(kind, Application ? Application->Title : std::string(), text, help, BoxAutoCloseMs());
}

}  // namespace

int TApplication::ParamCount() const { return static_cast<int>(args_.size()) - 1; }

std::string TApplication::ParamStr(int index) const {
  if (index < 0 || index >= static_cast<int>(args_.size())) return {};
  return args_[static_cast<std::size_t>(index)];
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm* created = form.get();
  forms_.push_back(std::move(form));
  if (created->OnCreate) Dispatch([created] { created->OnCreate(created); });
}

void TApplication::Run() {
  if (!terminated_ && !forms_.empty()) {
    forms_.front()->Show();
    if (!terminated_) RunEventLoop();
  }
  forms_.clear();
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

void TApplication::ShowException(const std::string& message) { ShowAndLog(BoxKind::Error, ErrorBoxText(message)); }

void TApplication::ShowFailure(const Failure& failure) {
  ShowAndLog(BoxKind::Error, ErrorBoxText(failure.message), failure.Help());
}

void TApplication::ShowException(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const FailureError*>(&error)) return ShowFailure(failure->failure());
  ShowException(std::string(error.what()));
}

void TApplication::HandleTerminateSignal() {
  if (DrainTerminateSignals() && OnTerminateSignal) Dispatch([this] { OnTerminateSignal(this); });
}

void TApplication::DiscardTerminateSignals() { DrainTerminateSignals(); }

void ShowMessage(const std::string& text, const std::string& help) { ShowAndLog(BoxKind::Plain, text, help); }
