/*
 * Plays a USB serial adapter for a guest: QEMU connects to a Unix socket and is spoken to in
 * usb-redir packets. The server thread in Serve() does the socket's traffic, while the test's
 * calls change shared state under mutex_ and call Wake(), whose eventfd ends the thread's poll.
 * Bytes for the guest wait in toGuest_ until AnswerBulkIn() can pair them with a read request from
 * bulkInRequests_; bytes from the guest gather in fromGuest_ for ReadUntil(). Line coding and DTR
 * arrive through HandleControl(), and changed_ wakes the calls that wait for the guest.
 */
#include "tests/realdrivers/PlayedAdapter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// usb-redir packet types. Each packet is a header {type, length, id} and a
// body of `length` bytes; the id has 32 bits in the hellos and 64 bits after
// them, as both sides offer that (QEMU's xHCI needs it).
enum : std::uint32_t {
  kHello = 0,
  kDeviceConnect = 1,
  kDeviceDisconnect = 2,
  kReset = 3,
  kInterfaceInfo = 4,
  kEpInfo = 5,
  kSetConfiguration = 6,
  kGetConfiguration = 7,
  kConfigurationStatus = 8,
  kSetAltSetting = 9,
  kGetAltSetting = 10,
  kAltSettingStatus = 11,
  kStartInterruptReceiving = 15,
  kStopInterruptReceiving = 16,
  kInterruptReceivingStatus = 17,
  kCancelDataPacket = 21,
  kControlPacket = 100,
  kBulkPacket = 101,
  kInterruptPacket = 103,
};
// Capability bits of the hello.
constexpr std::uint32_t kCapConnectDeviceVersion = 1u << 1;
constexpr std::uint32_t kCapEpInfoMaxPacketSize = 1u << 4;
constexpr std::uint32_t kCap64BitIds = 1u << 5;
constexpr std::uint32_t kCap32BitBulkLength = 1u << 6;
constexpr std::uint8_t kStatusSuccess = 0, kStatusCancelled = 1, kStatusStall = 4;
constexpr std::uint8_t kTypeControl = 0, kTypeBulk = 2, kTypeInterrupt = 3, kTypeInvalid = 255;

// Bit 7 set means IN, towards the host, and the low four bits are the number: the bulk pair shares
// number 2 yet is two endpoints.
constexpr std::uint8_t kNotifyIn = 0x81, kDataIn = 0x82, kDataOut = 0x02;

void Put8(std::string& to, unsigned value) { to += static_cast<char>(value & 0xff); }
// Lowest byte first, as USB and usb-redir both want it: 0x1234 becomes 0x34, 0x12.
void Put16(std::string& to, unsigned value) {
  Put8(to, value);
  Put8(to, value >> 8);
}
void Put32(std::string& to, std::uint32_t value) {
  Put16(to, value & 0xffff);
  Put16(to, value >> 16);
}
// at() throws on a body too short for the field read, which ends Serve(); the cast keeps bytes
// from 0x80 up from turning negative.
unsigned Get8(const std::string& from, std::size_t at) { return static_cast<unsigned char>(from.at(at)); }
unsigned Get16(const std::string& from, std::size_t at) { return Get8(from, at) | Get8(from, at + 1) << 8; }
std::uint32_t Get32(const std::string& from, std::size_t at) { return Get16(from, at) | Get16(from, at + 2) << 16; }

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string bytes;
  for (const unsigned value : values) Put8(bytes, value);
  return bytes;
}

// A full-speed CDC-ACM device: a communication interface with its
// notification endpoint, and a data interface with a bulk pair.
const std::string kDeviceDescriptor =
    Bytes({18, 1, 0x00, 0x02, 2, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 0x00, 0x01, 1, 2, 3, 1});
// The 67 is the length of the whole block, 9+9+5+5+4+5+7+9+7+7, and has to follow any change
// below. Connect() tells QEMU the same interfaces and endpoints in its own form, so the two have
// to agree.
const std::string kConfigurationDescriptor = Bytes({
    9, 2,    67,        0,    2,    1,    0,  0x80, 50,  // configuration 1, two interfaces
    9, 4,    0,         0,    1,    2,    2,  1,    0,   // communication interface: ACM
    5, 0x24, 0x00,      0x10, 0x01,                      // CDC header
    5, 0x24, 0x01,      0x00, 1,                         // call management: data on interface 1
    4, 0x24, 0x02,      0x06,                            // ACM: line coding and break
    5, 0x24, 0x06,      0,    1,                         // union: 0 controls 1
    7, 5,    kNotifyIn, 3,    16,   0,    10,            // notifications
    9, 4,    1,         0,    2,    0x0a, 0,  0,    0,   // data interface
    7, 5,    kDataIn,   2,    64,   0,    0,             // bulk in
    7, 5,    kDataOut,  2,    64,   0,    0,             // bulk out
});

// Index 0 asks for the languages, here US English; 1, 2 and 3 are the indices kDeviceDescriptor
// names. The text goes out as 16-bit units, so "omvi" makes 2 + 2 * 4 = 10 bytes.
std::string StringDescriptor(unsigned index) {
  if (index == 0) return Bytes({4, 3, 0x09, 0x04});
  const std::string text = index == 1 ? "omvi" : index == 2 ? "Played CDC-ACM adapter" : "0001";
  std::string descriptor = Bytes({static_cast<unsigned>(2 + 2 * text.size()), 3});
  for (const char c : text) Put16(descriptor, static_cast<unsigned char>(c));
  return descriptor;
}

// Where an endpoint sits in ep_info's arrays: OUT 0-15, IN 16-31.
std::size_t EndpointSlot(unsigned address) { return ((address & 0x80) >> 3) | (address & 0x0f); }

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PlayedAdapter::PlayedAdapter(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (::listen(listener_, 1) != 0) Fail("listen");
  // Non-blocking, as Serve() drains it after a poll even when the socket ended that poll and the
  // counter is 0.
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) Fail("eventfd");
  server_ = std::thread(&PlayedAdapter::Serve, this);
}

PlayedAdapter::~PlayedAdapter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  // The thread may be using the descriptors until it has ended, so they are closed after the join.
  server_.join();
  for (const int fd : {peer_, listener_, wake_})
    if (fd >= 0) ::close(fd);
}

void PlayedAdapter::Wake() {
  const eventfd_t one = 1;
  ::eventfd_write(wake_, one);
}

void PlayedAdapter::Send(const std::string& bytes) {
  {
    const std::lock_guard lock(mutex_);
    toGuest_ += bytes;
  }
  Wake();
}

// Moves what has arrived onto the end of `wire` and waits until it holds `sequence`; on a timeout
// the bytes received stay in `wire`.
bool PlayedAdapter::ReadUntil(std::string& wire, const std::string& sequence, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  const std::size_t from = wire.size();
  return changed_.wait_for(lock, limit, [&] {
    wire += std::exchange(fromGuest_, std::string());
    // The search backs up by the sequence's length, so one split over two calls is found: with 10
    // bytes in `wire` and a sequence of 3 it starts at 7.
    return wire.find(sequence, from > sequence.size() ? from - sequence.size() : 0) != std::string::npos;
  });
}

void PlayedAdapter::SetDsr(bool raised) {
  {
    const std::lock_guard lock(mutex_);
    serialState_ = raised ? 0x03 : 0x00;  // DCD and DSR
    statePending_ = true;
  }
  Wake();
}

// A break is a state that comes and goes: set in one notification, cleared in
// the next.
void PlayedAdapter::SendBreak() {
  const std::uint16_t before = [this] {
    const std::lock_guard lock(mutex_);
    return serialState_;
  }();
  {
    const std::lock_guard lock(mutex_);
    serialState_ = before | 0x04;
    statePending_ = true;
  }
  Wake();
  // SendSerialState() sends the state as it finds it, not a queue of changes; without the pause
  // both changes could merge into one and the break go unsent.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    const std::lock_guard lock(mutex_);
    serialState_ = before;
    statePending_ = true;
  }
  Wake();
}

void PlayedAdapter::Unplug() {
  {
    const std::lock_guard lock(mutex_);
    unplugPending_ = true;
  }
  Wake();
}

void PlayedAdapter::Plug() {
  {
    const std::lock_guard lock(mutex_);
    plugPending_ = true;
  }
  Wake();
}

LineCoding PlayedAdapter::Coding() {
  const std::lock_guard lock(mutex_);
  return coding_;
}

std::vector<bool> PlayedAdapter::DtrChanges() {
  const std::lock_guard lock(mutex_);
  return dtrChanges_;
}

bool PlayedAdapter::WaitForDtr(bool raised, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  // Looks at the last change, so waiting for a lowered DTR does not succeed before the guest has
  // set the lines once.
  return changed_.wait_for(lock, limit, [&] { return !dtrChanges_.empty() && dtrChanges_.back() == raised; });
}

// The server thread: it alone reads and writes the socket.
void PlayedAdapter::Serve() {
  // Waits for QEMU's connection first, then handles at most one packet per round and after it what
  // the test's calls have posted. An exception must not leave the thread, as that would end the
  // whole test program.
  try {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, -1);
      eventfd_t drained = 0;
      ::eventfd_read(wake_, &drained);
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      if (fds[0].revents & POLLIN) break;
    }
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer_ < 0) return;
    // The hello's body is a 64-byte version text padded with NULs, then the capabilities: 68
    // bytes.
    std::string hello(64, '\0');
    std::memcpy(hello.data(), "omvi played adapter", 19);
    Put32(hello, kCapConnectDeviceVersion | kCapEpInfoMaxPacketSize | kCap64BitIds | kCap32BitBulkLength);
    Write(kHello, 0, hello);

    for (;;) {
      pollfd fds[2] = {{peer_, POLLIN, 0}, {wake_, POLLIN, 0}};
      ::poll(fds, 2, -1);
      // POLLHUP counts too, so that a closed connection leads to a read that fails and ends the
      // thread, instead of a poll that keeps returning at once.
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        Packet packet;
        if (!ReadPacket(packet)) return;
        Handle(packet);
      }
      // Drained before the flags are read: a wake that comes later stays in the counter and ends
      // the next poll, so no request is lost.
      eventfd_t drained = 0;
      ::eventfd_read(wake_, &drained);
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      // Unplug goes before plug, so both posted within one round on a plugged device make the
      // guest see it leave and come back. toGuest_ is not cleared: unsent bytes go out after the
      // next plug.
      if (std::exchange(unplugPending_, false) && plugged_) {
        plugged_ = false;
        notifications_ = false;
        bulkInRequests_.clear();
        // The mutex is let go for the write, which may block while the test's calls need it.
        lock.unlock();
        Write(kDeviceDisconnect, 0, "");
        lock.lock();
      }
      if (std::exchange(plugPending_, false) && !plugged_) {
        plugged_ = true;
        lock.unlock();
        Connect();
        lock.lock();
      }
      lock.unlock();
      SendSerialState();
      AnswerBulkIn();
    }
  } catch (const std::exception&) {
    // The guest powered off: the socket closed under us.
  }
}

bool PlayedAdapter::ReadPacket(Packet& packet) {
  // A stream may hand over a packet in parts, so this reads on until `size` bytes are there; false
  // means the connection ended or failed.
  auto readAll = [this](char* into, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::read(peer_, into + done, size - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::string header(bigIds_ ? 16 : 12, '\0');
  if (!readAll(header.data(), header.size())) return false;
  packet.type = Get32(header, 0);
  packet.id = Get32(header, 8);
  if (bigIds_) packet.id |= std::uint64_t{Get32(header, 12)} << 32;
  packet.body.assign(Get32(header, 4), '\0');
  return readAll(packet.body.data(), packet.body.size());
}

void PlayedAdapter::Write(std::uint32_t type, std::uint64_t id, const std::string& body) {
  std::string packet;
  Put32(packet, type);
  Put32(packet, static_cast<std::uint32_t>(body.size()));
  Put32(packet, static_cast<std::uint32_t>(id));
  if (bigIds_) Put32(packet, static_cast<std::uint32_t>(id >> 32));
  packet += body;
  for (std::size_t done = 0; done < packet.size();) {
    const ssize_t n = ::write(peer_, packet.data() + done, packet.size() - done);
    if (n <= 0) throw std::runtime_error("the guest went");
    done += static_cast<std::size_t>(n);
  }
}

// usb-redir wants the interfaces and endpoints before the device itself, so kDeviceConnect comes
// last.
void PlayedAdapter::Connect() {
  std::string interfaces;
  Put32(interfaces, 2);
  // Numbers, classes, subclasses and protocols, each a column of 32 bytes with interfaces 0 and 1
  // in front: 4 + 4 * 32 = 132 bytes.
  for (const auto& column : {Bytes({0, 1}), Bytes({2, 0x0a}), Bytes({2, 0}), Bytes({1, 0})})
    interfaces += column + std::string(30, '\0');
  Write(kInterfaceInfo, 0, interfaces);

  std::string types(32, static_cast<char>(kTypeInvalid)), intervals(32, '\0'), owners(32, '\0');
  std::uint16_t sizes[32] = {};
  types[EndpointSlot(0x00)] = types[EndpointSlot(0x80)] = kTypeControl;
  sizes[EndpointSlot(0x00)] = sizes[EndpointSlot(0x80)] = 64;
  types[EndpointSlot(kNotifyIn)] = kTypeInterrupt;
  intervals[EndpointSlot(kNotifyIn)] = 10;
  sizes[EndpointSlot(kNotifyIn)] = 16;
  for (const std::uint8_t bulk : {kDataIn, kDataOut}) {
    types[EndpointSlot(bulk)] = kTypeBulk;
    owners[EndpointSlot(bulk)] = 1;
    sizes[EndpointSlot(bulk)] = 64;
  }
  std::string endpoints = types + intervals + owners;
  // Sent just when QEMU's hello offered it, as the field changes the packet's length: 96 bytes
  // without, 160 with.
  if (qemuMaxPacketSize_)
    for (const std::uint16_t size : sizes) Put16(endpoints, size);
  Write(kEpInfo, 0, endpoints);

  std::string device = Bytes({1 /* full speed */, 2, 0, 0});
  // The same ids as in kDeviceDescriptor, which the guest gets by control request.
  Put16(device, 0x1234);
  Put16(device, 0x5678);
  if (qemuVersionField_) Put16(device, 0x0100);
  Write(kDeviceConnect, 0, device);
}

void PlayedAdapter::Handle(const Packet& packet) {
  switch (packet.type) {
    case kHello: {
      const std::uint32_t caps = packet.body.size() >= 68 ? Get32(packet.body, 64) : 0;
      qemuVersionField_ = caps & kCapConnectDeviceVersion;
      qemuMaxPacketSize_ = caps & kCapEpInfoMaxPacketSize;
      // Ours went out before QEMU's came in; from here on both use these.
      bigIds_ = caps & kCap64BitIds;
      bigBulk_ = caps & kCap32BitBulkLength;
      Connect();
      break;
    }
    case kReset: break;
    case kSetConfiguration:
    case kGetConfiguration: Write(kConfigurationStatus, packet.id, Bytes({kStatusSuccess, 1})); break;
    case kSetAltSetting:
      Write(kAltSettingStatus, packet.id, Bytes({kStatusSuccess, Get8(packet.body, 0), Get8(packet.body, 1)}));
      break;
    case kGetAltSetting: Write(kAltSettingStatus, packet.id, Bytes({kStatusSuccess, Get8(packet.body, 0), 0})); break;
    case kStartInterruptReceiving:
    case kStopInterruptReceiving: {
      {
        const std::lock_guard lock(mutex_);
        notifications_ = packet.type == kStartInterruptReceiving;
        // A start makes the present state due even if nothing changed, so the guest learns it; a
        // stop discards what was due.
        statePending_ = notifications_;
      }
      Write(kInterruptReceivingStatus, packet.id, Bytes({kStatusSuccess, Get8(packet.body, 0)}));
      SendSerialState();
      break;
    }
    case kCancelDataPacket: {
      // A request not in the queue any more gets no answer here, as AnswerBulkIn() takes it out
      // when it sends one.
      bool pending = false;
      {
        const std::lock_guard lock(mutex_);
        for (auto it = bulkInRequests_.begin(); it != bulkInRequests_.end(); ++it) {
          if (it->first != packet.id) continue;
          bulkInRequests_.erase(it);
          pending = true;
          break;
        }
      }
      if (pending) {
        Write(kBulkPacket, packet.id, BulkHeader(kDataIn, kStatusCancelled, 0));
      }
      break;
    }
    case kControlPacket: HandleControl(packet); break;
    case kBulkPacket: {
      const unsigned endpoint = Get8(packet.body, 0);
      const std::size_t headerSize = bigBulk_ ? 10 : 8;
      // The high half sits behind the stream id: 70000 bytes arrive as 4464 at offset 2 and 1 at
      // offset 8.
      const std::uint32_t length = Get16(packet.body, 2) | (bigBulk_ ? Get16(packet.body, 8) << 16 : 0);
      if (endpoint == kDataIn) {
        {
          const std::lock_guard lock(mutex_);
          // Kept until there is something to send, as a real adapter would leave the host's read
          // unanswered.
          bulkInRequests_.emplace_back(packet.id, length);
        }
        AnswerBulkIn();
        break;
      }
      {
        const std::lock_guard lock(mutex_);
        fromGuest_ += packet.body.substr(headerSize);
      }
      changed_.notify_all();
      Write(kBulkPacket, packet.id, BulkHeader(endpoint, kStatusSuccess, length));
      break;
    }
    default: break;
  }
}

void PlayedAdapter::HandleControl(const Packet& packet) {
  const std::string& body = packet.body;
  const unsigned request = Get8(body, 1), requestType = Get8(body, 2);
  const unsigned value = Get16(body, 4), length = Get16(body, 8);
  std::string answer;
  std::uint8_t status = kStatusSuccess;
  if (requestType == 0x80 && request == 6) {  // GET_DESCRIPTOR
    // The high byte is the descriptor type, the low byte its index: 0x0302 asks for string 2.
    switch (value >> 8) {
      case 1: answer = kDeviceDescriptor; break;
      case 2: answer = kConfigurationDescriptor; break;
      case 3: answer = StringDescriptor(value & 0xff); break;
      default: status = kStatusStall;
    }
  } else if (requestType == 0x21 && request == 0x20 && body.size() >= 17) {  // SET_LINE_CODING
    const std::lock_guard lock(mutex_);
    coding_ = {Get32(body, 10), static_cast<std::uint8_t>(Get8(body, 14)), static_cast<std::uint8_t>(Get8(body, 15)),
               static_cast<std::uint8_t>(Get8(body, 16))};
  } else if (requestType == 0xa1 && request == 0x21) {  // GET_LINE_CODING
    const std::lock_guard lock(mutex_);
    Put32(answer, coding_.rate);
    answer += Bytes({coding_.stopBits, coding_.parity, coding_.dataBits});
  } else if (requestType == 0x21 && request == 0x22) {  // SET_CONTROL_LINE_STATE
    const std::lock_guard lock(mutex_);
    const bool dtr = value & 1;
    // Recorded when it differs from the last entry, so repeats, or a change of RTS alone, add
    // nothing.
    if (dtrChanges_.empty() || dtrChanges_.back() != dtr) dtrChanges_.push_back(dtr);
  } else if (requestType == 0x21 && request == 0x23) {  // SEND_BREAK
  } else if ((requestType & 0x80) == 0 && (requestType & 0x60) == 0) {
    // Standard requests the device only takes (features, address).
  } else {
    status = kStatusStall;
  }
  changed_.notify_all();
  // Hosts often ask for the first 9 bytes of the configuration to learn its length; they get 9 of
  // the 67.
  if (answer.size() > length) answer.resize(length);
  std::string header = body.substr(0, 10);
  header[3] = static_cast<char>(status);
  const bool in = requestType & 0x80;
  const unsigned done = status != kStatusSuccess ? 0 : in ? answer.size() : length;
  header[8] = static_cast<char>(done & 0xff);
  header[9] = static_cast<char>(done >> 8);
  Write(kControlPacket, packet.id, header + (in ? answer : std::string()));
}

std::string PlayedAdapter::BulkHeader(unsigned endpoint, unsigned status, std::uint32_t length) const {
  std::string header = Bytes({endpoint, status});
  Put16(header, length & 0xffff);
  Put32(header, 0);  // no stream
  if (bigBulk_) Put16(header, length >> 16);
  return header;
}

void PlayedAdapter::SendSerialState() {
  std::uint16_t state = 0;
  {
    const std::lock_guard lock(mutex_);
    // When no device is plugged or the guest has not started listening, statePending_ stays set
    // and a later call sends the state.
    if (!plugged_ || !notifications_ || !statePending_) return;
    statePending_ = false;
    state = serialState_;
  }
  // SERIAL_STATE on interface 0, two bytes of state.
  std::string notification = Bytes({0xa1, 0x20, 0, 0, 0, 0, 2, 0});
  Put16(notification, state);
  std::string header = Bytes({kNotifyIn, kStatusSuccess});
  Put16(header, static_cast<unsigned>(notification.size()));
  Write(kInterruptPacket, 0, header + notification);
}

// Pairs the oldest request with the oldest bytes until either runs out: 100 bytes waiting and two
// requests of 64 give 64 and then 36.
void PlayedAdapter::AnswerBulkIn() {
  for (;;) {
    std::uint64_t id = 0;
    std::string data;
    {
      const std::lock_guard lock(mutex_);
      if (!plugged_ || toGuest_.empty() || bulkInRequests_.empty()) return;
      const auto [requestId, room] = bulkInRequests_.front();
      bulkInRequests_.pop_front();
      id = requestId;
      data = toGuest_.substr(0, room);
      toGuest_.erase(0, data.size());
    }
    Write(kBulkPacket, id, BulkHeader(kDataIn, kStatusSuccess, static_cast<std::uint32_t>(data.size())) + data);
  }
}
