// The program on a Wayland desktop with no X: weston's headless backend is
// the compositor, a real one that the program's window is shown on.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/Harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

bool QtWaylandPluginInstalled() {
  for (const auto& lib : fs::directory_iterator("/usr/lib"))
    if (fs::exists(lib.path() / "qt6/plugins/platforms/libqwayland-generic.so")) return true;
  return false;
}

// weston in a runtime folder of the sandbox's own, ended when the test ends.
class Compositor {
 public:
  explicit Compositor(Sandbox& sandbox)
      : runtime_(makeRuntime(sandbox)),
        log_(sandbox.newLogPath("weston.stderr")),
        process_({.argv = {"/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"},
                  .env = {{"XDG_RUNTIME_DIR", runtime_.string()}},
                  .unset = {"WAYLAND_DISPLAY", "DISPLAY"},
                  .cwd = sandbox.root(),
                  .outFile = sandbox.newLogPath("weston.stdout"),
                  .errFile = log_}) {}
  ~Compositor() { process_.End(); }

  bool started() {
    return waitUntil([&] { return fs::exists(runtime_ / socket) || !process_.Running(); }, 20s) && process_.Running();
  }
  std::string log() const { return FileBytes(log_); }
  // What the program needs to find the compositor.
  Env env() const { return {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", socket}}; }

  inline static const std::string socket = "wayland-omvi";

 private:
  static fs::path makeRuntime(Sandbox& sandbox) {
    const fs::path runtime = sandbox.root() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    return runtime;
  }

  fs::path runtime_;
  fs::path log_;
  ChildProcess process_;
};

// The window appears natively (no X anywhere), under the app_id that names
// the desktop entry, and the capture runs to its end as on X.
TEST(Wayland, CapturesInAWindowThatNamesTheDesktopEntry) {
  if (!fs::exists("/usr/bin/weston")) GTEST_SKIP() << "weston is missing (Debian package weston)";
  if (!QtWaylandPluginInstalled()) GTEST_SKIP() << "Qt's Wayland plugin is missing (Debian package qt6-wayland)";
  Sandbox sandbox;
  Compositor compositor(sandbox);
  ASSERT_TRUE(compositor.started()) << compositor.log();
  PutFileBytes(sandbox / "cap.txt", "old\n");
  const std::string sent = "0001  23.456 V\r\n0002  23.461 V\r\n";
  DevSim device(sandbox, {"--file", instrumentScript(sandbox, sent), "--interval", "100"});
  Env env = compositor.env();
  env.emplace_back("OMVI_COM1", device.device());
  // libwayland-client writes each request to standard error.
  env.emplace_back("WAYLAND_DEBUG", "client");

  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = env, .boxTimeoutMs = std::nullopt, .offscreen = false});

  EXPECT_EQ(program.waitForExit(), exitedWithZero);
  device.waitForEnd();
  const std::string said = program.stderrText();
  EXPECT_NE(said.find("xdg_toplevel@"), std::string::npos) << said;
  const std::string desktopEntry = "omvi_32";
  ASSERT_TRUE(fs::exists(fs::path(OMVI_SOURCE_DIR) / "packaging" / (desktopEntry + ".desktop")));
  EXPECT_NE(said.find(".set_app_id(\"" + desktopEntry + "\")"), std::string::npos) << said;
  EXPECT_EQ(said.find("running headless"), std::string::npos) << said;
  EXPECT_EQ(device.received(), startSequence + stopSequence);
  EXPECT_EQ(FileBytes(sandbox / "cap.txt"), "old\r\n" + sent);
}

}  // namespace
}  // namespace e2e
