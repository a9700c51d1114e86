// A CDC-ACM adapter that the test plays, plugged into the guest over QEMU's
// usb-redir protocol on a unix socket: the guest's cdc_acm driver talks to it
// as to a real device. It sees the exact line coding and DTR/RTS, and sets
// DSR and DCD, sends a break, and can be unplugged and plugged in again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LineCoding {
  std::uint32_t rate = 0;
  std::uint8_t stopBits = 0;  // 0: 1, 1: 1.5, 2: 2
  std::uint8_t parity = 0;    // 0: none, 1: odd, 2: even, 3: mark, 4: space
  std::uint8_t dataBits = 0;
  bool operator==(const LineCoding&) const = default;
};

class PlayedAdapter {
 public:
  // Listens on `socketPath`, for QEMU's -chardev socket to connect to.
  explicit PlayedAdapter(const std::filesystem::path& socketPath);
  ~PlayedAdapter();
  PlayedAdapter(const PlayedAdapter&) = delete;
  PlayedAdapter& operator=(const PlayedAdapter&) = delete;

  // Bytes to the guest, as the instrument sends them.
  void Send(const std::string& bytes);
  // What the guest sent until `sequence` is there; false after `limit`.
  bool ReadUntil(std::string& wire, const std::string& sequence, std::chrono::seconds limit);
  // The modem lines the adapter reports, DCD with DSR.
  void SetDsr(bool raised);
  void SendBreak();
  void Unplug();
  void Plug();

  LineCoding Coding();
  // Every DTR level the guest set, in order.
  std::vector<bool> DtrChanges();
  // Waits until the guest has last set DTR to `raised`; false after `limit`.
  bool WaitForDtr(bool raised, std::chrono::seconds limit);

 private:
  struct Packet {
    std::uint32_t type;
    std::uint64_t id;
    std::string body;  // the type's header and its data
  };

  void Serve();
  bool ReadPacket(Packet& packet);
  void Write(std::uint32_t type, std::uint64_t id, const std::string& body);
  void Handle(const Packet& packet);
  void HandleControl(const Packet& packet);
  void Connect();
  void SendSerialState();
  void AnswerBulkIn();
  std::string BulkHeader(unsigned endpoint, unsigned status, std::uint32_t length) const;
  void Wake();

  int listener_ = -1;
  int peer_ = -1;
  int wake_ = -1;
  std::thread server_;
  bool bigIds_ = false;   // both sides take 64-bit packet ids
  bool bigBulk_ = false;  // and 32-bit bulk lengths
  bool qemuVersionField_ = false;
  bool qemuMaxPacketSize_ = false;

  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool stopping_ = false;
  bool plugged_ = true;
  bool plugPending_ = false;
  bool unplugPending_ = false;
  bool notifications_ = false;  // the guest receives the interrupt endpoint
  std::uint16_t serialState_ = 0;
  bool statePending_ = false;
  std::string toGuest_;
  std::deque<std::pair<std::uint64_t, std::uint32_t>> bulkInRequests_;
  std::string fromGuest_;
  LineCoding coding_;
  std::vector<bool> dtrChanges_;
};
