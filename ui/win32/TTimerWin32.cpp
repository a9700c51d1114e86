#include <set>

#include "ui/TTimer.h"
#include "ui/win32/MessageWindow.h"

// The timer counts on the UI thread's hidden window, so it ticks only while
// that thread dispatches messages, a message box's loop included.
struct TTimer::Native {
  explicit Native(TTimer* t) : timer(t) {}
  UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);

  TTimer* timer;
  bool running = false;
};

namespace {

// A tick that was already queued when its timer went away finds nothing here.
std::set<UINT_PTR>& LiveTimers() {
  static std::set<UINT_PTR> live;
  return live;
}

}  // namespace

void CALLBACK TTimer::Native::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  if (LiveTimers().count(id) == 0) return;
  reinterpret_cast<Native*>(id)->timer->Fire();
}

TTimer::TTimer() : native_(std::make_unique<Native>(this)) { LiveTimers().insert(native_->Id()); }

TTimer::~TTimer() {
  StopCountdown();
  LiveTimers().erase(native_->Id());
}

bool TTimer::Running() const { return native_->running; }

// SetTimer with an id already counting starts that countdown afresh.
void TTimer::StartCountdown() {
  native_->running = ::SetTimer(TheMessageWindow(), native_->Id(), interval_, &Native::Tick) != 0;
}

void TTimer::StopCountdown() {
  if (native_->running) ::KillTimer(TheMessageWindow(), native_->Id());
  native_->running = false;
}
