#include "capture/RecoveryQueue.h"

#include <algorithm>

using recovery::Batch;
using recovery::Clock;
using recovery::Request;

namespace {

// An edit is written once the text has been still for this long, and no
// later than kEditLatest after the first edit not yet written.
constexpr std::chrono::milliseconds kEditQuiet{200};
constexpr std::chrono::milliseconds kEditLatest{500};

bool OnlyAppends(const std::deque<Request>& requests) {
  return std::all_of(requests.begin(), requests.end(),
                     [](const Request& request) { return request.kind == Request::Kind::Append; });
}

void DropAppends(std::deque<Request>& requests) {
  std::erase_if(requests, [](const Request& request) { return request.kind == Request::Kind::Append; });
}

// Appends in a row of bytes that follow each other in memory become one, so
// that a burst costs one write per piece of memory it came in.
std::deque<Request> Joined(std::deque<Request> requests) {
  std::deque<Request> joined;
  for (Request& request : requests) {
    const bool follows =
        request.kind == Request::Kind::Append && !joined.empty() && joined.back().kind == Request::Kind::Append;
    if (!follows || !joined.back().bytes.Extend(request.bytes)) joined.push_back(std::move(request));
  }
  return joined;
}

}  // namespace

bool RecoveryQueue::Append(const SharedBytes& bytes) {
  const auto now = Clock::now();
  bool wake = false;
  bool filling = false;
  {
    std::lock_guard lock(mutex_);
    // The writer, when it wakes by itself in time for this, takes it then.
    wake = writerWakes_ > now + recovery::kSyncDelay;
    requests_.push_back({Request::Kind::Append, bytes});
    filling = filling_;
    if (filling) arrivedDuringFill_.push_back(bytes);
  }
  // Once the mutex is free, so that neither wakes only to wait for it.
  if (wake) writerWake_.notify_one();
  if (filling) journalWake_.notify_one();
  return filling;
}

void RecoveryQueue::Edit(TextSnapshot text) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  DropAppends(requests_);
  if (!editedText_) editLatest_ = now + kEditLatest;
  editedText_ = std::move(text);
  editDue_ = std::min(now + kEditQuiet, editLatest_);
  writerWake_.notify_one();
}

bool RecoveryQueue::Flush() {
  std::unique_lock lock(mutex_);
  // The flush takes an edit that waits for its rewrite first.
  const unsigned long long ticket = ++flushesAsked_;
  requests_.push_back({Request::Kind::Flush, {}});
  writerWake_.notify_one();
  settled_.wait(lock, [&] { return flushesDone_ >= ticket; });
  return whole_;
}

void RecoveryQueue::Discard() {
  std::lock_guard lock(mutex_);
  // Flushes still report back.
  std::erase_if(requests_, [](const Request& request) { return request.kind != Request::Kind::Flush; });
  editedText_.reset();
  requests_.push_back({Request::Kind::Discard, {}});
  writerWake_.notify_one();
}

void RecoveryQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  writerWake_.notify_one();
}

void RecoveryQueue::WaitInPlace() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return inPlace_; });
}

std::string RecoveryQueue::PlacedName() const {
  std::lock_guard lock(mutex_);
  return placed_;
}

Batch RecoveryQueue::NextBatch(std::optional<Clock::time_point> syncDue) {
  Batch batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    // An edit waits for the text to be still, unless something needs the
    // file as it stands.
    if (editedText_ && (stop_ || !OnlyAppends(requests_) || now >= editDue_)) {
      batch.rewrite = std::move(editedText_);
      editedText_.reset();
      break;
    }
    if (stop_ || !OnlyAppends(requests_)) break;
    if (syncDue && now >= *syncDue) break;
    // Appends while a flush is due wait for it, and those after an edit for
    // its rewrite; the first is taken at once.
    if (!syncDue && !editedText_ && !requests_.empty()) break;
    auto until = syncDue.value_or(Clock::time_point::max());
    if (editedText_ && editDue_ < until) until = editDue_;
    writerWakes_ = until;
    if (until == Clock::time_point::max()) writerWake_.wait(lock);
    else writerWake_.wait_until(lock, until);
    writerWakes_ = Clock::time_point::min();
  }
  if (!editedText_) {
    batch.requests = Joined(std::move(requests_));
    requests_.clear();
  }
  batch.stopping = stop_;
  return batch;
}

std::vector<SharedBytes> RecoveryQueue::EndFill() {
  std::vector<SharedBytes> arrived;
  {
    std::lock_guard lock(mutex_);
    filling_ = false;
    arrived = std::move(arrivedDuringFill_);
    arrivedDuringFill_.clear();
    // Unless an edit's rewrite comes first: its text holds the arrivals
    // before it, and those after it follow it.
    if (!editedText_) DropAppends(requests_);
  }
  journalWake_.notify_one();
  return arrived;
}

void RecoveryQueue::InPlace(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    inPlace_ = true;
    whole_ = !name.empty();
    placed_ = name;
  }
  settled_.notify_all();
}

void RecoveryQueue::Moved(const std::string& name) {
  std::lock_guard lock(mutex_);
  placed_ = name;
}

void RecoveryQueue::LostWhole() {
  std::lock_guard lock(mutex_);
  whole_ = false;
}

void RecoveryQueue::Removed() {
  std::lock_guard lock(mutex_);
  placed_.clear();
}

void RecoveryQueue::Flushed(unsigned long long count) {
  {
    std::lock_guard lock(mutex_);
    flushesDone_ += count;
  }
  settled_.notify_all();
}

std::optional<std::vector<SharedBytes>> RecoveryQueue::NextForJournal(std::size_t& taken, Clock::time_point notBefore) {
  std::unique_lock lock(mutex_);
  journalWake_.wait(lock, [&] { return !filling_ || arrivedDuringFill_.size() > taken; });
  journalWake_.wait_until(lock, notBefore, [&] { return !filling_; });
  if (!filling_) return std::nullopt;
  std::vector<SharedBytes> pieces(arrivedDuringFill_.begin() + static_cast<std::ptrdiff_t>(taken),
                                  arrivedDuringFill_.end());
  taken = arrivedDuringFill_.size();
  return pieces;
}
