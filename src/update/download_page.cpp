#include "update/download_page.h"

#include "base/async.h"
#include "base/text.h"
#include "reports/failure.h"
#include "reports/host_log.h"

namespace quorvane {
namespace {

constexpr std::size_t list_reply_limit = 16'384;

Result<> unavailable(std::string_view reason, FailureFields fields = {}) {
  record_failure("download", "target", reason, std::move(fields));
  return fail(download_unavailable);
}

bool is_version_part(std::string_view part) { return !part.empty() && part.size() <= 5 && is_digits(part, 5); }

Task<> open_page(CommandCall call, EventLoop& loop, std::shared_ptr<ReportState> state, ShellOpen open) {
  const Edition edition = edition_of_data_dir(state->data_dir);
  Result<> outcome = fail(download_open_failed);
  try {
    outcome = co_await run_blocking(loop, [origin = state->server_origin, edition, open] {
      const HttpGet get = [](const Url& base, std::string_view path) {
        return http_request(base, "GET", path, std::nullopt, list_reply_limit);
      };
      return open_download_page(origin, edition, get, open);
    });
  } catch (...) {
    outcome = fail(download_open_failed);
  }
  write_host_log(*state, "download_page", {{"result", outcome ? "opened" : outcome.error()}});
  if (outcome) {
    call.reply(Json());
  } else {
    call.reply(fail(outcome.error()));
  }
}

}  // namespace

std::string_view download_list_path(Edition edition) {
  return edition == Edition::sibling ? "/api/downloads/windows/tarnwick" : "/api/downloads/windows";
}

bool is_accepted_installer_path(std::string_view path, Edition edition) {
  const std::string prefix = "/downloads/windows/" + std::string(installer_prefix(edition));
  if (!path.starts_with(prefix) || path.size() < prefix.size() + installer_suffix.size() ||
      !path.ends_with(installer_suffix)) {
    return false;
  }
  const std::string_view version = path.substr(prefix.size(), path.size() - prefix.size() - installer_suffix.size());
  const auto parts = split(version, '.');
  return parts.size() == 3 && std::ranges::all_of(parts, is_version_part);
}

Result<> open_download_page(std::string_view server_origin, Edition edition, const HttpGet& get,
                            const ShellOpen& open) {
  const auto origin = Url::parse(server_origin);
  if (!origin) return unavailable("origin");
  const auto reply = get(*origin, download_list_path(edition));
  if (!reply) return unavailable("request", {{"error", std::string(http_failure_text(reply.error()))}});
  if (reply->status != 200) return unavailable("status", {{"status", reply->status}});
  const Json list = Json::parse(reply->body, nullptr, false);
  if (list.is_discarded()) return unavailable("json", {{"bytes", reply->body.size()}});
  const auto path = as_text(member(list, "url"));
  if (!path || !is_accepted_installer_path(*path, edition)) return unavailable("path");
  const auto target = Url::parse(origin->origin() + std::string(*path));
  if (!target) return unavailable("join");
  if (target->origin() != origin->origin()) return unavailable("cross_origin");
  return open(target->text());
}

void desktop_open_download_page(CommandCall& call, EventLoop& loop, std::shared_ptr<ReportState> state,
                                const CallGuard& require_main_window, ShellOpen open) {
  if (auto allowed = require_main_window(call); !allowed) return call.reply(fail(allowed.error()));
  loop.spawn(open_page(std::move(call), loop, std::move(state), std::move(open)));
}

}  // namespace quorvane
