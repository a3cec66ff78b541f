#pragma once

#include <functional>

#include "base/task.h"
#include "main/application.h"

namespace quorvane {

// The events of the event loop that the application's end is made of.
enum class RunEvent {
  // From any source, with any code.
  exit_requested,
  // The program was asked to close the window "main", whose page still takes messages.
  main_window_close_requested,
  // The window "main" has gone, and the interface's page with it.
  main_window_closed,
  // The loop is about to end; the process leaves after the final steps.
  exited,
};

// What each subsystem does when the application ends. Each stays empty, and is skipped, until setup has built the
// state that it stops: a setup that failed early leaves some of them empty.
struct ExitSteps {
  std::function<void()> stop_video_streams;
  std::function<void()> stop_demo_input;
  // New bridge sessions, bridge writes and orders fail from then on.
  std::function<void()> set_bridge_shutdown;
  // Drops the arming, advances the window epoch and the execution generation, and sends "closed" with the reason
  // parent_shutdown on the live channel once.
  std::function<void()> shutdown_live;
  // Lets go of the live channel without a word: the interface's page that listened on it has gone.
  std::function<void()> forget_interface;
  // Closes the running connection-host session and ends when that close has completed.
  std::function<Task<>()> bridge_shutdown;
};

// Runs the shutdown steps: stop what acts on the vendor page, release the single-instance lock, raise the exiting
// flag, stop new bridge sessions and close the live session. Repeats harmlessly. Once the main window has gone it
// also asks the application to end with 0; a close that was asked for is followed by that event.
void on_run_event(Application& app, const ExitSteps& steps, RunEvent event);

// The final steps of the exit event: the live session once more, then the bridge's shutdown to its end.
Task<> run_final_steps(const ExitSteps& steps);

}  // namespace quorvane
