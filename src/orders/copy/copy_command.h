#pragma once

#include <string>

#include "base/json.h"
#include "base/result.h"
#include "base/task.h"
#include "live/vendor_hosts.h"
#include "orders/copy/copy_flow.h"
#include "webview/window.h"

namespace quorvane {

// What the window "live-vendor" shows: Evolution's page, or a page of the second vendor's speed game. Both false
// without the window.
CopyPage copy_page(const VendorHosts& hosts, const Window* window);

// `live_copy_send` after its window guard: notes what the vendor window shows and runs the copy flow. Gives the copy
// result, or the flow's code.
Task<Result<Json>> live_copy_send(CopyServices services, std::string bridge_session_id, CopyRequest request);

}  // namespace quorvane
