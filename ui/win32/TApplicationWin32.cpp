#include <string>

#include "ui/ApplicationTitle.h"
#include "ui/CommandLine.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/win32/MessageWindow.h"
#include "ui/win32/Win32Native.h"

namespace {

int g_busy = 0;
HCURSOR g_cursorBeforeBusy = nullptr;

std::string ModuleFileName() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(2 * path.size());
  }
}

}  // namespace

HINSTANCE ModuleInstance() { return ::GetModuleHandleA(nullptr); }

bool ApplicationBusy() { return g_busy > 0; }

class TApplication::Backend {
 public:
  MessageWindow messages;
};

// The arguments come from the command line itself, split by the rules the
// program's users know; the program file is the module this process runs.
TApplication::TApplication(int, char**)
    : args_(SplitCommandLine(::GetCommandLineA())), backend_(std::make_unique<Backend>()) {
  Application = this;
  const std::string program = ModuleFileName();
  if (args_.empty()) args_.emplace_back();
  args_.front() = program;
  Title = ApplicationTitleFromPath(program);
}

TApplication::~TApplication() {
  forms_.clear();
  if (Application == this) Application = nullptr;
}

// The quit request is the thread's WM_QUIT, which the loop takes only once no
// other message waits. A request made before the loop is kept in terminated_.
void TApplication::RunEventLoop() {
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab, Enter and the arrow keys move between the controls of a form.
    const HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    bool handled = false;
    for (const auto& form : forms_)
      if (root && root == form->native().hwnd) handled = ::IsDialogMessageA(root, &msg) != 0;
    if (!handled) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

// The system ends a Windows program through its window (a session end closes
// it), never through a request of its own.
bool TApplication::DrainTerminateSignals() { return false; }
void TApplication::WatchTerminateSignals() {}

void TApplication::Terminate() {
  terminated_ = true;
  ::PostQuitMessage(0);
}

void TApplication::Queue(std::function<void()> work) {
  backend_->messages.Post([this, work = std::move(work)] { Dispatch(work); });
}

// Meant for the UI thread, which owns the cursor. The form and the text area
// keep the hourglass up while the pointer moves over them.
void TApplication::ShowBusy(bool busy) {
  if (busy) {
    if (g_busy++ == 0) g_cursorBeforeBusy = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  } else if (g_busy > 0 && --g_busy == 0) {
    ::SetCursor(g_cursorBeforeBusy);
  }
}
