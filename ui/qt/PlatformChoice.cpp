#include "ui/qt/PlatformChoice.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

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
int ConnectWayland(const std::string& display) {
  const std::string path = display.front() == '/' ? display : Variable("XDG_RUNTIME_DIR") + "/" + display;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// A socket that accepts is not yet a compositor (a stale one may hang): it
// answers when it completes wl_display.sync, the protocol's round trip,
// within two seconds. Each message starts with the object's id and then its
// size and opcode; the request creates callback object 2, whose "done" event
// (opcode 0) comes first.
bool WaylandCompositorAnswers(const std::string& display) {
  const int fd = ConnectWayland(display);
  if (fd < 0) return false;
  const std::uint32_t sync[] = {1, 12u << 16 | 0, 2};
  std::uint32_t reply[2] = {};
  bool answered = false;
  if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
    pollfd watch{fd, POLLIN, 0};
    answered = poll(&watch, 1, 2000) == 1 && recv(fd, reply, sizeof reply, MSG_WAITALL) == sizeof reply &&
               reply[0] == 2 && (reply[1] & 0xffff) == 0;
  }
  close(fd);
  return answered;
}

// Where the toolkit looks for its platform plugins.
std::vector<std::string> PlatformPluginFolders() {
  std::vector<std::string> folders;
  std::istringstream extra(Variable("QT_PLUGIN_PATH"));
  for (std::string folder; std::getline(extra, folder, ':');)
    if (!folder.empty()) folders.push_back(folder + "/platforms");
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  return folders;
}

// Loaded with everything it needs (libwayland-client, the toolkit's Wayland
// library), and left loaded for the toolkit, which opens it next.
bool WaylandPluginLoads() {
  for (const auto& folder : PlatformPluginFolders()) {
    const std::string plugin = folder + "/libqwayland-generic.so";
    if (access(plugin.c_str(), R_OK) == 0 && dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL)) return true;
  }
  return false;
}

void Choose(const char* platform) { setenv("QT_QPA_PLATFORM", platform, 1); }

void TellHeadless(const std::string& programName, const std::string& why) {
  std::fprintf(stderr, "%s: cannot open the display (%s), running headless\n", programName.c_str(), why.c_str());
  std::fflush(stderr);
}

}  // namespace

PlatformChoice ChoosePlatform(const std::string& programName) {
  if (!Variable("QT_QPA_PLATFORM").empty()) return {};
  const std::string x = Variable("DISPLAY");
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  if (!x.empty())
    if (auto probe = OpenXDisplay()) {
      Choose("xcb");
      return {false, std::move(probe)};
    }
  std::string why = x.empty() ? "" : "DISPLAY=" + x;
  if (!wayland.empty()) {
    if (!why.empty()) why += ", ";
    why += "WAYLAND_DISPLAY=" + wayland;
    if (WaylandCompositorAnswers(wayland)) {
      if (WaylandPluginLoads()) {
        Choose("wayland");
        return {};
      }
      why += " needs the Qt Wayland plugin, Debian package qt6-wayland";
    }
  }
  if (!why.empty()) TellHeadless(programName, why);
  Choose("offscreen");
  return {true, nullptr};
}
