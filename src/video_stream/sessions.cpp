/*
 * Keeps two maps keyed by session id: the open sessions, and the ids stopped recently with the
 * time of their stop. register_session prunes both before it judges a new id, resolve renews a
 * session's last use, and retire takes an id out of the first map and notes it in the second. The
 * time is passed in by the caller.
 */
#include "video_stream/sessions.h"

#include <algorithm>
#include <iterator>

#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

// 89 whole seconds of idling still resolve and 90 do not, in line with the 90 s lease.
constexpr std::int64_t idle_seconds_max = 89;

}  // namespace

Result<> VideoStreamSessions::register_session(std::string_view id, std::uint64_t epoch, bool reveal, bool speed,
                                               Instant now) {
  // An entry whose time lies ahead of now stays.
  std::erase_if(retired_, [&](const auto& entry) { return now >= entry.second && now - entry.second >= lease; });
  if (retired_.contains(std::string(id))) return fail(std::string(stream_error::unavailable));
  // Must run before the size check, so that a dead session does not hold one of the three places.
  std::erase_if(sessions_, [&](const auto& entry) {
    return entry.second.epoch != epoch || now - entry.second.last_used >= lease;
  });
  if (sessions_.contains(std::string(id)) || sessions_.size() >= sessions_max) {
    return fail(std::string(stream_error::limit));
  }
  sessions_.emplace(std::string(id), StreamSession{.last_used = now, .epoch = epoch, .reveal = reveal, .speed = speed});
  return {};
}

StreamSession* VideoStreamSessions::resolve(std::string_view id, std::uint64_t epoch, Instant now) {
  StreamSession* session = find(id);
  if (!session || session->epoch != epoch || whole_seconds(now - session->last_used) > idle_seconds_max) {
    return nullptr;
  }
  session->last_used = now;
  return session;
}

StreamSession* VideoStreamSessions::find(std::string_view id) {
  const auto found = sessions_.find(std::string(id));
  return found == sessions_.end() ? nullptr : &found->second;
}

std::optional<StreamSession> VideoStreamSessions::retire(std::string_view id, Instant now) {
  if (retired_.size() >= retired_max) {
    const auto oldest = std::ranges::min_element(retired_, {}, [](const auto& entry) { return entry.second; });
    retired_.erase(oldest);
  }
  // Noted even when no session is open, so a stop that overtakes its open makes that open fail.
  retired_[std::string(id)] = now;
  const auto found = sessions_.find(std::string(id));
  if (found == sessions_.end()) return std::nullopt;
  StreamSession session = found->second;
  sessions_.erase(found);
  return session;
}

}  // namespace quorvane
