#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/clock.h"
#include "base/result.h"

namespace quorvane {

// One open stream, keyed by its session id.
struct StreamSession {
  Instant last_used;
  std::uint64_t epoch = 0;
  bool answered = false;
  bool reveal = false;
  bool speed = false;
};

// The counters of the system's processor times, in 100 ns units: idle, kernel (which includes idle) and user.
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

// The last reading of the processor counters, shared by every stream and every poll.
struct HostCpuSample {
  std::optional<CpuTimes> previous;
  std::optional<double> share_percent;
  std::optional<Instant> sampled_at;
};

// The managed table of the open video streams: at most 3 sessions, each dead after 90 s untouched, and the ids
// stopped in the last 90 s, at most 64. Used on the loop only.
class VideoStreamSessions {
 public:
  static constexpr std::size_t sessions_max = 3;
  static constexpr std::size_t retired_max = 64;
  static constexpr Duration lease = 90s;

  // Fails with "video_stream_unavailable" for an id stopped less than 90 s ago and with "video_stream_limit" for an
  // open id or a fourth stream. Drops first the sessions of another epoch and the idle ones, without retiring them.
  Result<> register_session(std::string_view id, std::uint64_t epoch, bool reveal, bool speed, Instant now);

  // The session for a resolution: null when it is missing, of another epoch, or idle more than 89 whole seconds.
  // A session found is touched.
  StreamSession* resolve(std::string_view id, std::uint64_t epoch, Instant now);
  StreamSession* find(std::string_view id);

  // Retires the id (evicting the oldest of 64) and takes its session out; gives the session it held, if any.
  std::optional<StreamSession> retire(std::string_view id, Instant now);
  // Empties the table; retires nothing.
  void clear() { sessions_.clear(); }

  std::size_t size() const { return sessions_.size(); }
  std::size_t retired_count() const { return retired_.size(); }

  HostCpuSample cpu;

 private:
  std::unordered_map<std::string, StreamSession> sessions_;
  std::unordered_map<std::string, Instant> retired_;
};

}  // namespace quorvane
