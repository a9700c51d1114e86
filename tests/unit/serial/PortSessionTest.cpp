// The port's own mechanics against a scripted device, on every system: the
// DTR/DSR handshake, leaving input to the kernel's handshakes while the queue
// is full, the paced reads and a device that goes away.
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SharedText.h"
#include "serial/PortSession.h"
#include "testbed/UiThreadQueue.h"
#include "tests/support/ScriptedCore.h"

namespace {

using namespace std::chrono_literals;

bool Eventually(const std::function<bool()>& condition) { return ScriptedCore::Eventually(condition); }

const char* FlowName(TAfFlowControl flow) {
  switch (flow) {
    case fwNone: return "none";
    case fwXOnXOff: return "XON/XOFF";
    case fwRtsCts: return "RTS/CTS";
    case fwDtrDsr: return "DTR/DSR";
  }
  return "?";
}

// A session on a scripted device; the test plays the device and the
// user-interface thread.
struct Rig {
  explicit Rig(TAfFlowControl flow, std::uint32_t inBufSize = 4096) {
    PortSettings settings;
    settings.FlowControl = flow;
    EXPECT_EQ(session.Open(settings, inBufSize, 2048), std::nullopt);
    EXPECT_TRUE(Eventually([&] { return device.WaitingForInput(); }));
  }

  // Input that comes long after the last read, so it is read at once.
  // Returns when the port has taken it and waits for more.
  void ArriveLater(std::string_view bytes) {
    device.Advance(1s);
    device.Arrive(bytes);
    EXPECT_TRUE(Eventually([&] { return device.Unread() == 0 && device.WaitingForInput(); }));
  }

  // What the port received, once `size` bytes have come.
  std::string Received(std::size_t size) {
    std::string taken;
    EXPECT_TRUE(Eventually([&] {
      taken += ReceivedText(session.TakeReceived());
      return taken.size() >= size;
    }));
    return taken;
  }

  std::unique_ptr<ScriptedCore> owned = std::make_unique<ScriptedCore>();
  ScriptedCore& device = *owned;
  UiThreadQueue ui;
  std::vector<std::uint32_t> counts;
  int losses = 0;  // device-lost events run
  PortSession session{std::move(owned), ui.Hooks().RunOnUiThread,
                      [this](std::uint32_t count) { counts.push_back(count); }, [this] { ++losses; }};
};

// The receive queue is 4096 bytes; DTR drops once more than a quarter waits.
// The DTR change is a transfer to the device: the user-interface thread
// takes what waits without waiting for it.
TEST(PortSession, ChangesDtrWithoutHoldingOffTheUserInterface) {
  Rig rig(fwDtrDsr);
  rig.device.HoldDtr(true);
  rig.device.Advance(1s);
  rig.device.Arrive(std::string(1025, 'x'));
  EXPECT_TRUE(Eventually([&] { return rig.device.Unread() == 0; }));
  auto taken = std::async(std::launch::async, [&] { return ReceivedText(rig.session.TakeReceived()).size(); });
  const bool tookAtOnce = taken.wait_for(5s) == std::future_status::ready;
  rig.device.HoldDtr(false);
  EXPECT_TRUE(tookAtOnce);
  EXPECT_EQ(taken.get(), 1025u);
  EXPECT_TRUE(Eventually([&] { return rig.device.DtrChanges() == std::vector<bool>{false, true}; }));
}

TEST(PortSession, DropsDtrAboveTheThreshold) {
  Rig rig(fwDtrDsr);
  rig.ArriveLater(std::string(1024, 'x'));
  EXPECT_EQ(rig.device.DtrChanges(), std::vector<bool>{});
  rig.ArriveLater("y");
  EXPECT_EQ(rig.device.DtrChanges(), std::vector<bool>{false});
  rig.ArriveLater("z");
  EXPECT_EQ(rig.device.DtrChanges(), std::vector<bool>{false});
}

TEST(PortSession, RaisesDtrAgainOnceTheProgramTakesTheBytes) {
  Rig rig(fwDtrDsr);
  rig.ArriveLater(std::string(1025, 'x'));
  EXPECT_EQ(ReceivedText(rig.session.TakeReceived()).size(), 1025u);
  EXPECT_EQ(rig.device.DtrChanges(), (std::vector<bool>{false, true}));

  rig.ArriveLater("below the threshold");
  EXPECT_EQ(ReceivedText(rig.session.TakeReceived()), "below the threshold");
  EXPECT_EQ(rig.device.DtrChanges(), (std::vector<bool>{false, true}));
}

TEST(PortSession, LeavesDtrAloneWithoutTheDtrDsrHandshake) {
  for (const TAfFlowControl flow : {fwNone, fwXOnXOff, fwRtsCts}) {
    SCOPED_TRACE(FlowName(flow));
    Rig rig(flow);
    rig.ArriveLater(std::string(2000, 'x'));
    EXPECT_EQ(rig.device.DtrChanges(), std::vector<bool>{});
  }
}

TEST(PortSession, WaitsForDsrBeforeSending) {
  Rig rig(fwDtrDsr);
  rig.device.SetDsr(false);
  rig.session.Send("held");
  ASSERT_TRUE(Eventually([&] { return rig.device.Pausing(); }));
  rig.device.Advance(PortSession::kDsrRecheck);  // looks again: still low
  ASSERT_TRUE(Eventually([&] { return rig.device.Pausing() && rig.device.Pauses() == 2; }));
  EXPECT_EQ(rig.device.Written(), "");

  rig.device.SetDsr(true);
  rig.device.Advance(PortSession::kDsrRecheck);
  EXPECT_TRUE(Eventually([&] { return rig.device.Written() == "held"; }));
  rig.session.Send(" and more");
  EXPECT_TRUE(Eventually([&] { return rig.device.Written() == "held and more"; }));
}

TEST(PortSession, SendsWhateverDsrSaysWithoutTheDtrDsrHandshake) {
  for (const TAfFlowControl flow : {fwNone, fwXOnXOff, fwRtsCts}) {
    SCOPED_TRACE(FlowName(flow));
    Rig rig(flow);
    rig.device.SetDsr(false);
    rig.session.Send("sent");
    EXPECT_TRUE(Eventually([&] { return rig.device.Written() == "sent"; }));
  }
}

// With a handshake the kernel does, a full receive queue leaves the input in
// the kernel, which then holds the device off; otherwise the queue grows.
TEST(PortSession, LeavesInputToTheKernelWhileTheQueueIsFull) {
  struct Case {
    TAfFlowControl flow;
    bool holdsOff;
  };
  for (const Case c : {Case{fwXOnXOff, true}, Case{fwRtsCts, true}, Case{fwNone, false}, Case{fwDtrDsr, false}}) {
    SCOPED_TRACE(FlowName(c.flow));
    Rig rig(c.flow, 16);
    rig.device.Advance(1s);
    rig.device.Arrive(std::string(16, 'x'));
    ASSERT_TRUE(Eventually([&] { return rig.device.Unread() == 0; }));
    rig.device.Advance(1s);
    rig.device.Arrive("y");
    if (c.holdsOff) {
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(rig.device.Unread(), 1u);
      EXPECT_TRUE(rig.session.InputWaiting());
      EXPECT_EQ(rig.Received(16), std::string(16, 'x'));
      EXPECT_EQ(rig.Received(1), "y");
    } else {
      EXPECT_EQ(rig.Received(17), std::string(16, 'x') + "y");
    }
  }
}

// Input that comes within the spacing of the last read waits for it, and
// comes with the next read.
TEST(PortSession, PacesTheReadsOfASlowLine) {
  Rig rig(fwNone);
  rig.ArriveLater("a");
  rig.device.Arrive("b");
  ASSERT_TRUE(Eventually([&] { return rig.device.Pausing(); }));
  rig.device.Arrive("c");
  EXPECT_EQ(rig.device.Reads(), std::vector<std::size_t>{1});

  rig.device.Advance(PortSession::kReadSpacing);
  ASSERT_TRUE(Eventually([&] { return rig.device.Unread() == 0; }));
  EXPECT_EQ(rig.device.Reads(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(rig.Received(3), "abc");
}

// From a read of kFullSpeedRead bytes on, input that comes soon is read at
// once, without waiting out the spacing.
TEST(PortSession, ReadsAtFullSpeedAfterAFullRead) {
  struct Case {
    std::size_t firstRead;
    bool fullSpeed;
  };
  for (const Case c : {Case{PortSession::kFullSpeedRead - 1, false}, Case{PortSession::kFullSpeedRead, true}}) {
    SCOPED_TRACE(c.firstRead);
    Rig rig(fwNone);
    rig.ArriveLater(std::string(c.firstRead, 'x'));
    rig.device.Arrive("soon");
    if (c.fullSpeed) {
      ASSERT_TRUE(Eventually([&] { return rig.device.Unread() == 0 && rig.device.WaitingForInput(); }));
      EXPECT_EQ(rig.device.Pauses(), 0u);
      EXPECT_EQ(rig.device.Reads(), (std::vector<std::size_t>{c.firstRead, 4}));
    } else {
      ASSERT_TRUE(Eventually([&] { return rig.device.Pausing(); }));
      EXPECT_EQ(rig.device.Reads(), std::vector<std::size_t>{c.firstRead});
    }
  }
}

TEST(PortSession, PacesTheReadsAgainOnceAFastDevicePauses) {
  Rig rig(fwNone);
  rig.ArriveLater(std::string(PortSession::kFullSpeedRead, 'x'));
  rig.ArriveLater("after a pause");
  rig.device.Arrive("soon");
  EXPECT_TRUE(Eventually([&] { return rig.device.Pausing(); }));
}

TEST(PortSession, KeepsWhatArrivedWhenTheDeviceGoesAway) {
  Rig rig(fwNone);
  rig.ArriveLater("last words");
  rig.device.GoAway();
  ASSERT_TRUE(Eventually([&] { return rig.session.DeviceGone(); }));

  EXPECT_EQ(rig.ui.RunWaiting(), 2u);
  EXPECT_EQ(rig.counts, std::vector<std::uint32_t>{10});
  EXPECT_EQ(rig.losses, 1);
  EXPECT_EQ(ReceivedText(rig.session.TakeReceived()), "last words");
  EXPECT_FALSE(rig.session.InputWaiting());
  rig.session.Send("to nobody");
  rig.session.Close();
  EXPECT_EQ(rig.device.Written(), "");
}

// The bytes are handed on in the memory they were read into: across the
// edges of that memory they come whole and in order, and what was taken stays
// readable after the session is gone.
TEST(PortSession, HandsOnWhatCrossesItsReceiveMemoryWholeAndInOrder) {
  std::string sent;
  for (std::size_t i = 0; i < 2 * PortSession::kReceiveChunk + 4321; ++i) sent += static_cast<char>('0' + i % 61);
  std::vector<SharedBytes> taken;
  {
    Rig rig(fwNone);
    for (std::size_t at = 0; at < sent.size();) {
      const std::size_t n = std::min<std::size_t>(sent.size() - at, 9000 + at % 7);
      rig.ArriveLater(std::string_view(sent).substr(at, n));
      for (SharedBytes& piece : rig.session.TakeReceived()) taken.push_back(std::move(piece));
      at += n;
    }
  }
  EXPECT_EQ(ReceivedText(taken), sent);
}

TEST(PortSession, StopsSendingWhenTheDeviceTakesNoMore) {
  Rig rig(fwNone);
  rig.device.FailWrites();
  rig.session.Send("refused");
  ASSERT_TRUE(Eventually([&] { return rig.session.DeviceGone(); }));
  rig.session.Send("dropped");
  rig.ui.RunWaiting();
  EXPECT_EQ(rig.losses, 1);

  rig.ArriveLater("still received");
  EXPECT_EQ(ReceivedText(rig.session.TakeReceived()), "still received");
  EXPECT_EQ(rig.device.Written(), "");
}

TEST(PortSession, ClosingIsNotTheDeviceGoingAway) {
  Rig rig(fwDtrDsr);
  rig.device.SetDsr(false);
  rig.session.Send("held");
  ASSERT_TRUE(Eventually([&] { return rig.device.Pausing(); }));
  rig.session.Close();
  EXPECT_FALSE(rig.session.DeviceGone());
  EXPECT_EQ(rig.device.Written(), "");
  EXPECT_EQ(rig.session.Unsent().bytes, 4u);
  EXPECT_EQ(rig.session.Unsent().cause, HeldBy::DsrLow);
  rig.ui.RunWaiting();
  EXPECT_EQ(rig.losses, 0);
}

// The handler may reopen the port: a loss told after the close would reach
// the session that came after.
TEST(PortSession, TellsNoLossAfterItClosed) {
  Rig rig(fwNone);
  rig.device.GoAway();
  ASSERT_TRUE(Eventually([&] { return rig.session.DeviceGone(); }));
  rig.session.Close();
  rig.ui.RunWaiting();
  EXPECT_EQ(rig.losses, 0);
}

}  // namespace
