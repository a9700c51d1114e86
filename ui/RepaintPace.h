// How often a text area's view catches up with changes that come to it from
// outside, such as arrivals: at once after a quiet spell, then at most once
// every kInterval while changes keep coming. A steady stream then costs a
// fixed number of repaints a second, whatever its rate, and the view is never
// further behind the text than kInterval. With the serial port's hand-off at
// most every 20 ms, what arrives shows within a tenth of a second, which a
// reader hardly notices; each repaint costs a full pass over the view, so a
// faster pace would cost more than the line itself.
#pragma once

#include <chrono>
#include <optional>

class RepaintPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{80};

  // How long after `now` the view should catch up.
  std::chrono::milliseconds Delay(Clock::time_point now) const {
    if (!last_ || now - *last_ >= kInterval) return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(kInterval - (now - *last_));
  }
  void CaughtUp(Clock::time_point now) { last_ = now; }

 private:
  std::optional<Clock::time_point> last_;
};
