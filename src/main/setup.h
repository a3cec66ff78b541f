#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/config.h"
#include "main/context/app_context.h"
#include "main/runtime.h"
#include "webview/browser.h"

namespace quorvane {

// How the connection host is started: exactly this program with exactly these arguments.
struct ConnectionHostLaunch {
  Path program;
  std::vector<std::string> arguments;
};

// Quorvane.Client.exe in the folder `client` of `resources`, in its canonical form when the file exists.
Path connection_host_program(Files& files, const Path& resources);
// "--bridge", "--server" and the origin as written, "--state-dir" and the data folder, "--device-name" and the
// name, and "--allow-local-http" when the configuration allows it.
std::vector<std::string> connection_host_arguments(const DesktopConfig& config, const Path& data_dir);

// True only under another namespace than the default one, in any ASCII case, when the variable exists. Under the
// default namespace the variable is not even read.
bool vendor_hang_test_enabled(std::string_view state_namespace, const std::function<bool()>& variable_exists);

using WebviewStarter = std::function<Task<Result<std::unique_ptr<Webview>>>(BrowserOptions, WebviewServices)>;

// What setup takes from the process and the system.
struct SetupEnvironment {
  Files& files;
  // The folder of the executable, which holds `resources`.
  Path resource_folder;
  std::optional<std::string> local_app_data;
  // Whether QUORVANE_TEST_VENDOR_HANG exists; read only under another namespace than the default.
  std::function<bool()> vendor_hang_variable;
  Path browser;
  WebviewStarter start_webview;
  const AppContext& context;
};

inline constexpr std::string_view local_data_missing = "Windows local data directory is unavailable.";
inline constexpr std::string_view connection_host_missing = "The bundled connection host is missing.";

// Turns the started process into the running application, in the stages setup_paths, setup_config, setup_store,
// setup_window and setup_after_window. Fails with the failing step's text; nothing after it runs.
Task<Result<>> setup(AppRuntime& runtime, SetupEnvironment environment);

}  // namespace quorvane
