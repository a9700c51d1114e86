// The window under an X server, as a window manager and a task bar see it.

#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace e2e {
namespace {

// Xvfb on a display number of its own choosing.
class XServer {
 public:
  explicit XServer(Sandbox& sandbox)
      : process_({.argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                  .cwd = sandbox.root(),
                  .errFile = sandbox.newLogPath("xvfb.stderr"),
                  .outToPipe = true}) {
    // The -displayfd 1 option makes Xvfb write the number it picked to its standard output, the
    // pipe read here, so a line "99" becomes ":99".
    const auto number = process_.ReadLine(20s);
    if (!number) throw std::runtime_error("Xvfb gave no display number");
    display_ = ":" + *number;
  }
  const std::string& display() const { return display_; }

 private:
  ChildProcess process_;
  std::string display_;
};

// Runs the command through the shell and returns only its standard output. A command that fails is
// not told apart from one that prints nothing, so callers look for the text they need.
std::string output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, got);
  return text;
}

// The id of the top-level window with this title, or "".
std::string windowId(const std::string& display, const std::string& title) {
  std::istringstream tree(output("xwininfo -display " + display + " -root -tree"));
  for (std::string line; std::getline(tree, line);) {
    // xwininfo prints titles in double quotes, so searching with the quotes leaves out a title
    // that merely contains this one.
    if (line.find("\"" + title + "\"") == std::string::npos) continue;
    std::istringstream words(line);
    std::string id;
    words >> id;
    return id;
  }
  return "";
}

TEST(WindowUnderX, CarriesTheProgramIconInBothSizes) {
  Sandbox sandbox;
  // Declared before the program, so the display exists when the program starts and outlives it
  // when the locals are destroyed in reverse order.
  XServer x(sandbox);
  DevSim device(sandbox, {"--count", "40", "--interval", "500"});
  Program program(sandbox, {"COM1,9600,N,8,1,N", "cap.txt"},
                  {.env = {{"OMVI_COM1", device.device()}, {"DISPLAY", x.display()}}, .offscreen = false});

  std::string id;
  // The window shows up some time after the start; the condition stores the id it finds, for xprop
  // to use below.
  ASSERT_TRUE(waitUntil([&] { return !(id = windowId(x.display(), "OMVI-Data over RS232")).empty(); }, 20s))
      << program.stderrText();
  std::string icon;
  EXPECT_TRUE(waitUntil(
      [&] {
        // Asked anew on each try, since the property may be set after the window appears; both
        // sizes must stand in the same answer.
        icon = output("xprop -display " + x.display() + " -id " + id + " _NET_WM_ICON");
        return icon.find("Icon (32 x 32)") != std::string::npos && icon.find("Icon (16 x 16)") != std::string::npos;
      },
      10s))
      << icon;
  EXPECT_EQ(program.stderrText(), "");
}

}  // namespace
}  // namespace e2e
