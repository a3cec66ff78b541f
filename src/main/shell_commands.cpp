#include "main/shell_commands.h"

#include "base/async.h"
#include "base/url.h"
#include "main/guard.h"
#include "platform/shell.h"
#include "reports/failure.h"
#include "reports/host_log.h"

namespace quorvane {
namespace {

struct PageCommand {
  std::string_view target;
  std::string_view open_failed;
  std::string_view log_event;
};

constexpr PageCommand page_command(ShellPage page) {
  switch (page) {
    case ShellPage::guide: return {"", "guide_open_failed", "guide_page"};
    case ShellPage::windows_update: return {"ms-settings:windowsupdate", "windows_update_open_failed", "windows_update_page"};
    case ShellPage::windows_security:
      return {"windowsdefender://appbrowser", "windows_security_open_failed", "windows_security_page"};
  }
  return {};
}

Result<> open_page(ShellPage page, const std::string& server_origin, const ShellOpen& open) {
  if (page == ShellPage::guide) return open_guide_page(server_origin, open);
  const PageCommand command = page_command(page);
  if (!open(std::string(command.target))) return fail(command.open_failed);
  return {};
}

Task<> open_shell_page(CommandCall call, EventLoop& loop, std::shared_ptr<ReportState> reports, ShellPage page,
                       ShellOpen open) {
  const PageCommand command = page_command(page);
  Result<> outcome = fail(command.open_failed);
  try {
    outcome = co_await run_blocking(loop, [page, origin = reports->server_origin, open = std::move(open)] {
      return open_page(page, origin, open);
    });
  } catch (...) {
    // A work that ended abnormally counts as a failed open.
  }
  write_host_log(*reports, command.log_event, {{"result", outcome ? "opened" : outcome.error()}});
  call.reply(outcome ? Result<Json>(Json()) : fail(outcome.error()));
}

void run_shell_page(CommandCall& call, Application& app, ShellPage page) {
  if (!app.states.desktop) return call.reply(fail(call.name() + ": the state `state` is not registered"));
  desktop_open_shell_page(call, app.loop, *app.states.desktop, page, open_with_shell);
}

}  // namespace

Result<> open_with_shell(const std::string& target) {
  const ShellOpenOutcome outcome = open_in_shell(target);
  if (outcome.opened) return {};
  const std::string_view stage = std::string_view(target).substr(0, target.find(':')).substr(0, 24);
  record_failure("shell_open", stage, "failed", {{"code", outcome.code}, {"com", outcome.com}});
  return fail(shell_open_failed);
}

Result<> open_guide_page(std::string_view server_origin, const ShellOpen& open) {
  const std::optional<Url> origin = Url::parse(server_origin);
  if (!origin || (origin->scheme != "https" && origin->scheme != "http")) return fail("guide_unavailable");
  // "/guide/" is an absolute path: the scheme, host and port stay, nothing else does, so the origin is the same.
  Url guide = *origin;
  guide.user.clear();
  guide.password.clear();
  guide.path = "/guide/";
  guide.query.reset();
  guide.fragment.reset();
  if (guide.origin() != origin->origin()) return fail("guide_unavailable");
  if (!open(guide.text())) return fail("guide_open_failed");
  return {};
}

void desktop_open_shell_page(CommandCall& call, EventLoop& loop, const DesktopState& desktop, ShellPage page,
                             ShellOpen open) {
  if (const Result<> admitted = require_main_window(call); !admitted) return call.reply(fail(admitted.error()));
  loop.spawn(open_shell_page(std::move(call), loop, desktop.reports, page, std::move(open)));
}

void run_desktop_open_guide_page(CommandCall& call, Application& app) { run_shell_page(call, app, ShellPage::guide); }

void run_desktop_open_windows_update(CommandCall& call, Application& app) {
  run_shell_page(call, app, ShellPage::windows_update);
}

void run_desktop_open_windows_security(CommandCall& call, Application& app) {
  run_shell_page(call, app, ShellPage::windows_security);
}

}  // namespace quorvane
