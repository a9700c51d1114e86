// Receive throughput of the serial-port component: a pseudo-terminal's master
// side sends N MiB as fast as the line takes it, the user-interface thread
// (this one) takes it through the data-received event. Prints MiB/s and the
// number of events, which shows how far the hand-off coalesces.
//   omvi_bench_serial_receive [MiB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "serial/TAfComPort.h"
#include "testbed/PseudoTerminal.h"
#include "testbed/UiThreadQueue.h"

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t total = mebibytes * 1024 * 1024;

  PseudoTerminal pty(1);
  UiThreadQueue ui;
  TAfComPort port(ui.Hooks());
  std::size_t received = 0, events = 0;
  port.OnDataRecived = [&](TAfComPort* sender, std::uint32_t) {
    ++events;
    for (const SharedBytes& piece : sender->ReadReceived()) received += piece.bytes.size();
  };
  port.SetOpened(true);

  const auto start = std::chrono::steady_clock::now();
  std::thread device([&] {
    const std::string block(65536, 'x');
    for (std::size_t sent = 0; sent < total; sent += block.size()) pty.Write(block);
  });
  while (received < total)
    if (ui.RunWaiting() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  device.join();
  std::printf("%zu MiB in %.3f s: %.1f MiB/s, %zu events\n", mebibytes, seconds.count(),
              static_cast<double>(mebibytes) / seconds.count(), events);
  port.SetOpened(false);
  return 0;
}
