/*
 * Looks after the vendor window between rounds: it stretches the window once to the height of the
 * screen's work area, and it saves which page was open so that it can be resumed. Both functions
 * keep their progress in the context's memory, which makes repeated calls cheap and keeps the
 * window from being resized again.
 */
#include "evolution/settings/page_memory.h"

#include "base/text.h"
#include "live/vendor_hosts.h"
#include "live/vendor_records.h"
#include "reports/failure.h"

namespace quorvane {
namespace {

constexpr int fit_slack_px = 8;
constexpr Duration feed_window = 30s;
// An unchanged page is written again once its saved time is this old, so the file's time stays
// fairly recent without a write at each call.
constexpr std::uint64_t rewrite_after_s = 600;
constexpr std::size_t host_max_chars = 80;

}  // namespace

Task<> fit_vendor_window_once(const PageMemoryContext& context, Window& window) {
  if (context.memory.fit_decided) co_return;
  const Result<Geometry> read = co_await window.geometry();
  if (!read) co_return;
  const Geometry& shape = *read;
  // A maximized, minimized or full-screen window stays as the operator has it, also once restored.
  if (shape.state != WindowState::normal) {
    context.memory.fit_decided = true;
    co_return;
  }
  // The screen's work area is not known yet: the next round asks again.
  if (shape.work_area_size.width <= 0 || shape.work_area_size.height <= 0) co_return;
  // Set before the size checks, so a window that already fits is not looked at again either.
  context.memory.fit_decided = true;
  const int outer = shape.outer_size.height;
  const int inner = shape.inner_size.height;
  const int work = shape.work_area_size.height;
  if (inner < 1 || inner > outer || outer + fit_slack_px >= work) co_return;
  // The frame's height is kept out of the inner size. With outer 800, inner 760 and work 1040 the
  // frame takes 40, so the inner height becomes 1000.
  const int fitted = work - (outer - inner);
  if (fitted <= 0) co_return;
  // Moved to the top of the work area first, as the new height fills it and would otherwise reach
  // below its end.
  window.set_position({shape.position.x, shape.work_area_position.y});
  window.set_inner_size({shape.inner_size.width, fitted});
  context.reports.write_log("vendor_fit", {{"from", std::to_string(inner)},
                                           {"to", std::to_string(fitted)},
                                           {"top", std::to_string(shape.work_area_position.y)},
                                           {"workHeight", std::to_string(work)}});
}

void remember_vendor_page(const PageMemoryContext& context, const Window& window) {
  // Without a recent feed the open page has not shown that it works, so it is not saved.
  if (context.data_dir.empty() || !context.live.evolution_feed_since(context.loop.now() - feed_window)) return;
  const std::optional<Url> address = window.url();
  const std::optional<std::string> game = address ? normalize_evolution_url(*address) : std::nullopt;
  if (!game) return;
  // The origin alone: the resume compares it with the origin of the address opened next, and an address with its
  // query would carry a sign-in token onto the disk.
  const std::string origin = last_vendor_origin();
  if (origin.empty()) return;
  const std::optional<std::string> site = origin;
  const std::int64_t unix_seconds = context.loop.unix_seconds();
  const std::uint64_t at = unix_seconds > 0 ? static_cast<std::uint64_t>(unix_seconds) : 0;
  const std::optional<SavedVendorPage>& last = context.memory.last_remembered;
  // If the clock went back, the age counts as zero instead of wrapping to a huge unsigned number.
  // A new site or game is written at once.
  if (last && last->site == *site && last->game == *game && (at > last->at ? at - last->at : 0) < rewrite_after_s) {
    return;
  }
  const SavedVendorPage saved{.site = *site, .game = *game, .at = at};
  const Path target = context.data_dir / vendor_resume_file;
  // Written beside the target and then renamed over it, so a failed write leaves the earlier file
  // whole.
  Path temporary = target;
  temporary += ".tmp";
  IoResult<> written = context.files.write(temporary, record_text(saved));
  if (written) written = context.files.rename(temporary, target, Overwrite::replace);
  // `last_remembered` stays as it was, so the next call tries again.
  if (!written) {
    const IoErrorDetail detail = io_error_detail(written.error());
    context.reports.record_failure("vendor_resume", "remember", detail.kind,
                                   {{"os", detail.os_code ? Json(*detail.os_code) : Json()}});
    return;
  }
  // Logged for the first page and for a change of game, not for a refresh of the time, and with
  // the host alone instead of the full address.
  if (!last || last->game != *game) {
    context.reports.write_log(
        "vendor_resume",
        {{"step", "remembered"}, {"host", std::string(first_characters(host_of_url(*address), host_max_chars))}});
  }
  context.memory.last_remembered = saved;
}

}  // namespace quorvane
