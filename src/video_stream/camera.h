#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video_stream/page_calls.h"

namespace quorvane {

// One question to the vendor page's camera controller. Fails with "video_start_eval_failed" (the evaluation step has
// recorded why) or "video_start_reply_invalid" for anything but a camera answer.
Task<Result<CameraAnswer>> eval_camera(const StreamContext& context, Window& window, std::string_view action,
                                       std::string_view session, std::optional<std::string_view> table_id);

// The camera step of opening an Evolution stream: acquires the room's camera for the session, repairs a stalled one,
// and presses the room's video button when the controller asks for it, all before `deadline` wherever it waits. A
// failed press is a failure event of flow "video_camera" and an "abort", not an error.
Task<Result<>> camera_command(const StreamContext& context, Instant deadline, Window& window, std::string session,
                              std::string table_id);

// Started by a stop: 20 s later, closes the camera that the session last used when the controller agrees and the
// vendor window is still the one of `epoch`. Close tasks take their turns one after another.
Task<> camera_close_task(const StreamContext& context, std::string session, std::uint64_t epoch);

}  // namespace quorvane
