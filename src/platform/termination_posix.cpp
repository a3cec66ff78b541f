/*
 * Carries a signal out of its handler and onto the event loop: the handler writes one byte to a
 * pipe, and the thread "termination" blocks reading that pipe and posts the callback. The pipe's
 * write end is stored before the handlers are installed, since a signal may arrive at once.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "platform/descriptor_posix.h"
#include "platform/termination.h"
#include "platform/threads.h"

namespace quorvane {
namespace {

// Written by the signal handler, read by the thread "termination".
int signal_pipe = -1;

void note_signal(int) {
  // The handler can interrupt code between a failed call and its look at errno, so the write must
  // leave errno as it was.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, &byte, 1);
  errno = saved;
}

}  // namespace

void watch_termination(EventLoop& loop, std::function<void()> on_request) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return;
  signal_pipe = ends[1];
  struct sigaction action{};
  action.sa_handler = note_signal;
  ::sigemptyset(&action.sa_mask);
  // System calls that support it resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  (void)start_thread("termination", [&loop, reading = ends[0], on_request = std::move(on_request)] {
    const Descriptor pipe(reading);
    std::array<char, 16> bytes{};
    while (pipe.read(bytes.data(), bytes.size()).value_or(0) > 0) loop.post(on_request);
  });
}

}  // namespace quorvane
