// When the monitors follow the hotplugs the kernel tells of. A hotplug
// comes in a burst: one event a connector that changed, and more as a
// monitor wakes and its EDID is read. The connectors are read once the
// events have paused kQuietMs, and kLatestMs after the first at the latest,
// so that a stream that never pauses is followed all the same. Pure: the
// time is passed in.
#ifndef PELCOR_CONSOLE_HOTPLUG_BURST_H
#define PELCOR_CONSOLE_HOTPLUG_BURST_H

#include <chrono>

namespace console {

class HotplugBurst {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuietMs{100};
  static constexpr std::chrono::milliseconds kLatestMs{500};

  // One event of the burst, come at `now`.
  void Note(Clock::time_point now);
  // How long to wait before reading the connectors: -1 with nothing to
  // follow, 0 to follow now.
  int MillisecondsToWait(Clock::time_point now) const;
  // The connectors were read: the events so far are followed.
  void Followed() { pending_ = false; }

 private:
  bool pending_ = false;
  Clock::time_point first_;
  Clock::time_point followAt_;
};

}  // namespace console

#endif
