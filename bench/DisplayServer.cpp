/*
 * Starts a private Xvfb and learns its display number through a pipe, blocking until the number
 * has come. The destructor ends the server, so the object must outlive the programs that draw on
 * it.
 */
#include "bench/DisplayServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

DisplayServer::DisplayServer() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Xvfb picks a free display and writes its number to descriptor 3.
  server_.emplace(
      ChildProcess::Launch{.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                           .cwd = "/",
                           .extra = ends[1],
                           .ownGroup = true});
  ::close(ends[1]);
  std::string number;
  // The limit of 10 seconds holds for each byte. Since the write end is closed here, a server that
  // dies gives end of file and stops the loop early. A line of "99" becomes the name ":99".
  pollfd wait{ends[0], POLLIN, 0};
  char c = 0;
  while (::poll(&wait, 1, 10000) == 1 && ::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ends[0]);
  if (number.empty()) {
    // The destructor does not run when the constructor throws, so the server is ended here.
    server_->End();
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
}

DisplayServer::~DisplayServer() { server_->End(); }
