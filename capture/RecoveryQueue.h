// What waits for the recovery file's writer, and what the writer reports back
// to those who wait for it: one mutex guards both, and only these methods
// reach them. The UI thread asks (appends, edits, flushes, the discard), the
// writer takes batches, the journal takes what arrives during the fill.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system/SharedBytes.h"
#include "text/TextSnapshot.h"

namespace recovery {

using Clock = std::chrono::steady_clock;

// A change reaches the disk this long after it was made at most, plus the
// time the writes before it take; flushes are at least this far apart, so
// changes within it share one. A change after a quiet spell is flushed at once.
inline constexpr std::chrono::milliseconds kSyncDelay{250};

struct Request {
  enum class Kind { Append, Flush, Discard };
  Kind kind;
  SharedBytes bytes;  // what an append adds
};

// What the writer does next, in this order: the edited text rewritten whole,
// then the requests.
struct Batch {
  std::optional<TextSnapshot> rewrite;
  std::deque<Request> requests;
  bool stopping = false;  // the writer ends once a stopping batch brings no requests
};

}  // namespace recovery

class RecoveryQueue {
 public:
  // UI thread. Queues the bytes added at the end of the text; true while the
  // fill goes on, when the journal takes them too.
  bool Append(const SharedBytes& bytes);
  // UI thread. The whole text after any other change: the appends queued so
  // far are in it. Its rewrite waits for the text to be still.
  void Edit(TextSnapshot text);
  // Blocks until everything asked before is written and flushed; false when
  // no file holds the whole text.
  bool Flush();
  // Nothing queued for the file matters any more: the file is to go.
  void Discard();
  // The writer is to end once it has done what is queued.
  void Stop();

  // Blocks until the fill is in place, or no file could be made.
  void WaitInPlace();
  // The name the file was put in place under; empty while there is none.
  std::string PlacedName() const;

  // Writer. Blocks until there is something to do: a request that must not
  // wait, an edit whose text is still, or `syncDue` (when a flush is due).
  recovery::Batch NextBatch(std::optional<recovery::Clock::time_point> syncDue);
  // Writer. Ends the fill: what the journal took, in order; the appends
  // queued meanwhile go unless an edit's rewrite waits, as the fill holds them.
  std::vector<SharedBytes> EndFill();
  // Writer. The fill is in place as `name`, or nothing could be made (empty).
  void InPlace(const std::string& name);
  // Writer. The file went on at `name`, holding the whole text.
  void Moved(const std::string& name);
  // Writer. The file no longer holds the whole text.
  void LostWhole();
  // Writer. The file was removed.
  void Removed();
  // Writer. `count` flushes asked for are done.
  void Flushed(unsigned long long count);

  // Journal. Blocks until there are arrivals after the first `taken` of the
  // fill, and no earlier than `notBefore`, so that arrivals close together
  // share one flush; nothing once the fill has ended.
  std::optional<std::vector<SharedBytes>> NextForJournal(std::size_t& taken, recovery::Clock::time_point notBefore);

 private:
  mutable std::mutex mutex_;
  std::condition_variable writerWake_;
  std::condition_variable journalWake_;
  std::condition_variable settled_;  // in place, or a flush done

  std::deque<recovery::Request> requests_;
  bool stop_ = false;
  // When the writer wakes by itself: time_point::max() while it waits for
  // work, min() while it works.
  recovery::Clock::time_point writerWakes_ = recovery::Clock::time_point::min();

  // The text as the last edit left it, while its rewrite waits for a quiet
  // moment; the appends queued meanwhile come after it.
  std::optional<TextSnapshot> editedText_;
  recovery::Clock::time_point editDue_;
  recovery::Clock::time_point editLatest_;

  bool filling_ = true;
  std::vector<SharedBytes> arrivedDuringFill_;

  bool inPlace_ = false;
  bool whole_ = false;
  std::string placed_;
  unsigned long long flushesAsked_ = 0;
  unsigned long long flushesDone_ = 0;
};
