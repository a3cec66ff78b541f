#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "video_stream/page_calls.h"

namespace quorvane {

// The receiver's feedback of one control poll.
struct StreamControl {
  bool visible = false;
  std::uint32_t tile_height = 0;
  std::uint32_t freeze_ms = 0;
  bool frames_fresh = false;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("visible", &StreamControl::visible), field("tileHeight", &StreamControl::tile_height),
                      field("freezeMs", &StreamControl::freeze_ms),
                      field("framesFresh", &StreamControl::frames_fresh, Presence::defaulted)};
  }
};

// The sender's measurements, every one optional.
struct StreamMetrics {
  std::optional<double> host_cpu_percent;
  std::optional<double> encode_ms;
  std::optional<double> queue_ms;
  std::optional<double> copy_mbps;
  std::optional<std::string> codec;
  std::optional<bool> power_efficient_encoder;
  std::optional<std::string> quality_limitation;
  std::optional<double> health_score;
  std::optional<double> health_coverage;
  std::optional<double> requested_fps;
  std::optional<double> applied_fps;
  std::optional<std::string> profile_reason;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("hostCpuPercent", &StreamMetrics::host_cpu_percent),
                      field("encodeMs", &StreamMetrics::encode_ms),
                      field("queueMs", &StreamMetrics::queue_ms),
                      field("copyMbps", &StreamMetrics::copy_mbps),
                      field("codec", &StreamMetrics::codec),
                      field("powerEfficientEncoder", &StreamMetrics::power_efficient_encoder),
                      field("qualityLimitation", &StreamMetrics::quality_limitation),
                      field("healthScore", &StreamMetrics::health_score),
                      field("healthCoverage", &StreamMetrics::health_coverage),
                      field("requestedFps", &StreamMetrics::requested_fps),
                      field("appliedFps", &StreamMetrics::applied_fps),
                      field("profileReason", &StreamMetrics::profile_reason)};
  }
};

// The page video source's status of one stream.
struct StreamStatus {
  std::string state;
  std::optional<std::string> reason;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string source_kind;
  bool quality_applied = false;
  std::uint32_t target_height = 0;
  bool source_playing = false;
  std::optional<StreamMetrics> metrics;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("state", &StreamStatus::state),
                      field("reason", &StreamStatus::reason),
                      field("width", &StreamStatus::width),
                      field("height", &StreamStatus::height),
                      field("sourceKind", &StreamStatus::source_kind),
                      field("qualityApplied", &StreamStatus::quality_applied),
                      field("targetHeight", &StreamStatus::target_height),
                      field("sourcePlaying", &StreamStatus::source_playing),
                      field("metrics", &StreamStatus::metrics)};
  }
};

// Reads the reply strictly and checks every range and word; nothing for anything else.
std::optional<StreamStatus> read_stream_status(std::string_view reply);
// Reads the command's `control` argument; an array of three or four fields in order is taken too.
std::optional<StreamControl> read_stream_control(const Json& argument);

struct StreamOpen {
  std::string session;
  std::string table_id;
  bool reveal = true;
};

// The command bodies, past their window guard. `caller` is the main window, which takes the focus back after an
// answer of a revealed stream.
Task<Result<Json>> stream_open(const StreamContext& context, StreamOpen request);
Task<Result<>> stream_answer(const StreamContext& context, std::string session, std::string sdp,
                             std::shared_ptr<Window> caller);
Task<Result<StreamStatus>> stream_status(const StreamContext& context, std::string session, StreamControl control);
// Never fails; an id that was never opened is retired all the same.
void stop_stream_session(const StreamContext& context, std::string_view session);
// Empties the table without retiring anything and tells both pages; for exit, a vendor window that closes or
// navigates, and recovery.
void stop_video_streams(const StreamContext& context);

// The host's processor share in percent, sampled at most once per 500 ms for the whole process.
std::optional<double> sample_host_cpu(const StreamContext& context);

}  // namespace quorvane
