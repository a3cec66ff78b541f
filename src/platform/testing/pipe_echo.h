#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "platform/piped_process.h"

namespace quorvane {

// Starts `options`, a child that copies its browser pipe's input to its output and then exits with the code 7, writes
// it `size` bytes, more than a pipe holds, and expects them all back before the exit.
inline void expect_echoed_on_browser_pipe(const ProcessOptions& options, std::size_t size) {
  const auto loop = SystemEventLoop::create();
  std::string echoed;
  ExitCode code = 0;
  int awaited = 2;
  const auto count_end = [&] {
    if (--awaited == 0) loop->stop();
  };
  ProcessEvents events;
  events.on_output = [&](std::string_view bytes) {
    echoed += bytes;
    if (bytes.empty()) count_end();
  };
  events.on_exit = [&](ExitCode exit_code) {
    code = exit_code;
    count_end();
  };
  const auto process = system_process_starter(*loop)(options, events).value();
  const std::string sent(size, 'x');
  process->write(sent);
  process->close_input();
  loop->run();
  EXPECT_TRUE(echoed == sent) << echoed.size();
  EXPECT_EQ(code, 7U);
}

}  // namespace quorvane
