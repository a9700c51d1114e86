/*
 * Writes text to the process's standard output and reports whether all of it went.
 * WriteToStandardOutput hands over the pieces in order and stops at the first that fails. Each
 * piece gets its own thread running WriteAllOf, which the caller watches through a shared Writing.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "system/StandardOutput.h"

namespace file_system {
namespace {

bool g_outputThere = true;

constexpr DWORD kNoProgressMs = 10000;
constexpr DWORD kChunk = DWORD{1} << 20;

struct Writing {
  HANDLE out;
  std::string_view bytes;
  std::atomic<unsigned long> chunks{0};  // written so far: the progress
  std::atomic<bool> givenUp{false};
  bool whole = false;
};

DWORD WINAPI WriteAllOf(void* context) {
  auto& writing = *static_cast<Writing*>(context);
  std::string_view bytes = writing.bytes;
  while (!bytes.empty() && !writing.givenUp) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    if (!::WriteFile(writing.out, bytes.data(), chunk, &written, nullptr) || written == 0) return 0;
    bytes.remove_prefix(written);
    ++writing.chunks;
  }
  // Stays false after a failed write; an empty piece counts as whole.
  writing.whole = bytes.empty();
  return 0;
}

// A pipe nobody reads would hold WriteFile for good: the write runs on a
// thread of its own, whose write is cancelled once no byte went for 10 s.
bool WriteWithoutBlockingForGood(HANDLE out, std::string_view bytes) {
  Writing writing{out, bytes};
  const HANDLE thread = ::CreateThread(nullptr, 0, WriteAllOf, &writing, 0, nullptr);
  if (thread == nullptr) return false;
  unsigned long seen = 0;
  // The thread uses `writing` on this stack, so the loop ends only when the thread has. After
  // giving up it cancels again every 100 ms, since a cancel that falls between two writes stops
  // nothing.
  while (::WaitForSingleObject(thread, writing.givenUp ? 100 : kNoProgressMs) == WAIT_TIMEOUT) {
    const unsigned long now = writing.chunks;
    // Counts of 0, 3, 3 at successive looks give up at the second 3.
    if (now == seen || writing.givenUp) {
      writing.givenUp = true;
      ::CancelSynchronousIo(thread);
    }
    seen = now;
  }
  ::CloseHandle(thread);
  return writing.whole;
}

}  // namespace

void TakeStandardStreams() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  g_outputThere = out != nullptr && out != INVALID_HANDLE_VALUE;
}

bool WriteToStandardOutput(std::span<const std::string_view> pieces) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!g_outputThere || out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  for (const std::string_view piece : pieces)
    if (!WriteWithoutBlockingForGood(out, piece)) return false;
  return true;
}

}  // namespace file_system
