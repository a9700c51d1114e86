#include "ui/qt/PlatformChoice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::shared_ptr<void> OpenXDisplay() {
  std::shared_ptr<xcb_connection_t> connection(xcb_connect(nullptr, nullptr), xcb_disconnect);
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  return connection;
}

// The compositor's socket: WAYLAND_DISPLAY as a path, or a name in the
// user's runtime folder.
bool WaylandDisplayOpens(const std::string& display) {
  const std::string path = display.front() == '/' ? display : Variable("XDG_RUNTIME_DIR") + "/" + display;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool opened = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return opened;
}

}  // namespace

PlatformChoice ChooseHeadlessPlatform(const std::string& programName) {
  if (!Variable("QT_QPA_PLATFORM").empty()) return {};
  const std::string x = Variable("DISPLAY");
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  if (!x.empty())
    if (auto probe = OpenXDisplay()) return {false, std::move(probe)};
  if (!wayland.empty() && WaylandDisplayOpens(wayland)) return {};
  if (!x.empty() || !wayland.empty()) {
    const std::string named = !x.empty() ? "DISPLAY=" + x : "WAYLAND_DISPLAY=" + wayland;
    std::fprintf(stderr, "%s: cannot open the display (%s), running headless\n", programName.c_str(), named.c_str());
    std::fflush(stderr);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return {true, nullptr};
}
