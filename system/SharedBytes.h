// Bytes that several owners read without copying: a view of published bytes
// and a share of the memory that holds them. A byte once published never
// changes, while the one who fills the memory may go on writing past it; so a
// view may cross threads and live as long as any of its holders wants.
// What the serial port receives is read straight into such memory, and the
// text and the recovery file keep shares of it instead of copies.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

struct SharedBytes {
  std::string_view bytes;
  std::shared_ptr<const void> owner;  // keeps the bytes

  // Takes `next` in when it follows these bytes in the same memory: the two
  // become one view. False, changing nothing, otherwise.
  bool Extend(const SharedBytes& next) {
    if (next.owner != owner || bytes.data() + bytes.size() != next.bytes.data()) return false;
    bytes = std::string_view(bytes.data(), bytes.size() + next.bytes.size());
    return true;
  }
};

// When a read brought its part of some received bytes: the offset of the
// part's first byte among those bytes, and the wall clock at the read.
struct ReadTime {
  std::size_t offset = 0;
  std::chrono::system_clock::time_point time;
};

// Fixed-capacity memory filled from the front by one writer, handed out in
// shares as it fills.
class ByteChunk {
 public:
  explicit ByteChunk(std::size_t capacity) : memory_(new char[capacity]), capacity_(capacity) {}

  char* Free() { return memory_.get() + filled_; }
  std::size_t Room() const { return capacity_ - filled_; }
  const char* Data() const { return memory_.get(); }
  // Publishes the next `count` bytes written at Free() and returns a share of them.
  SharedBytes Publish(std::size_t count) {
    SharedBytes shared{std::string_view(memory_.get() + filled_, count), memory_};
    filled_ += count;
    return shared;
  }

 private:
  std::shared_ptr<char[]> memory_;
  std::size_t capacity_;
  std::size_t filled_ = 0;
};
