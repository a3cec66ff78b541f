#pragma once

#include <memory>
#include <string>

#include "bridge/host_bridge.h"
#include "evolution/input/demo_input.h"
#include "evolution/settings/page_memory.h"
#include "live/live_manager.h"
#include "platform/files.h"
#include "reports/report_state.h"
#include "supervision/vendor_lobby.h"
#include "supervision/vendor_parked.h"
#include "supervision/vendor_recovery.h"
#include "supervision/vendor_resume.h"
#include "supervision/webview_health.h"
#include "supervision/webview_priority.h"
#include "supervision/webview_recovery.h"
#include "vendor_window/vendor_window.h"

namespace quorvane {

struct VideoStreams;

// The managed state of the main window's commands, fixed at registration.
struct DesktopState {
  std::string device_name;
  Path data_dir;
  std::shared_ptr<HostBridge> bridge;
  std::shared_ptr<ReportState> reports;
};

// The managed states, registered by setup in this order. A command or the exit path finds each here; one that is
// still null has not been registered, because setup has not run or failed before it.
struct ManagedStates {
  std::shared_ptr<DesktopState> desktop;
  std::shared_ptr<LiveManager> live;
  std::shared_ptr<DemoInput> demo_input;
  std::shared_ptr<VideoStreams> video;
  // Registered once the browser runs, before the main window opens.
  std::shared_ptr<VendorWindow> vendor;
  // The watchers of the two webviews and what they recover; registered with the vendor window.
  std::shared_ptr<Health> health;
  std::shared_ptr<WebviewRecovery> webview_recovery;
  std::shared_ptr<VendorRecovery> vendor_recovery;
  std::shared_ptr<VendorResume> vendor_resume;
  std::shared_ptr<VendorLobby> vendor_lobby;
  std::shared_ptr<VendorParkedWatcher> vendor_parked;
  std::shared_ptr<WebviewPriority> webview_priority;
  VendorPageMemory page_memory;
};

}  // namespace quorvane
