#include "main/exit.h"

#include "base/exiting.h"
#include "main/single_instance.h"

namespace quorvane {

void on_run_event(Application& app, const ExitSteps& steps, RunEvent event) {
  if (event == RunEvent::exited) return;
  // Nobody is left to hear that the live session closed: sending would only fail.
  if (event == RunEvent::main_window_closed && steps.forget_interface) steps.forget_interface();
  if (steps.stop_video_streams) steps.stop_video_streams();
  if (steps.stop_demo_input) steps.stop_demo_input();
  release_single_instance();
  set_exiting();
  if (steps.set_bridge_shutdown) steps.set_bridge_shutdown();
  if (steps.shutdown_live) steps.shutdown_live();
  if (event == RunEvent::main_window_closed && app.request_exit) app.request_exit(0);
}

Task<> run_final_steps(const ExitSteps& steps) {
  if (steps.shutdown_live) steps.shutdown_live();
  if (steps.bridge_shutdown) co_await steps.bridge_shutdown();
}

}  // namespace quorvane
