#include "orders/copy/copy_command.h"

#include "live/live_manager.h"

namespace quorvane {

CopyPage copy_page(const VendorHosts& hosts, const Window* window) {
  if (!window) return {};
  const std::optional<Url> address = window->url();
  return {.evolution = is_evolution_page(hosts, window),
          .speed = address && is_speed_vendor_host(hosts, host_of_url(*address))};
}

Task<Result<Json>> live_copy_send(CopyServices services, std::string bridge_session_id, CopyRequest request) {
  const std::shared_ptr<Window> window = services.vendor_window ? services.vendor_window() : nullptr;
  const CopyPage page = copy_page(services.live.hosts(), window.get());
  co_return co_await copy_order_flow(std::move(services), std::move(request), std::move(bridge_session_id), page);
}

}  // namespace quorvane
