#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace quorvane {

// A fault of the program itself: a failed invariant, or an exception that reached the edge of a task or a thread.
struct Panic {
  std::string message;
  // Absent for an exception that did not come from `panic`.
  std::optional<std::source_location> location;
  std::string thread;
  // The message was put together at run time, as an exception's text is, rather than written as one fixed text.
  bool built = false;
};

// Throws. The task or thread ends, and the panic handler hears of it. `message` is a fixed text.
[[noreturn]] void panic(std::string_view message, std::source_location location = std::source_location::current());
// The same for a message put together at run time: reports keep only what comes before its first ": ", which names
// the fault without the details that vary.
[[noreturn]] void panic_built(std::string message, std::source_location location = std::source_location::current());

inline void invariant(bool holds, std::string_view message,
                      std::source_location location = std::source_location::current()) {
  if (!holds) panic(message, location);
}

using PanicHandler = std::function<void(const Panic&)>;

// Returns the handler it replaces; the first one prints to standard error. A handler may be called on any thread.
PanicHandler set_panic_handler(PanicHandler handler);

void report_panic(const std::exception_ptr& exception);

// Runs `work` as a boundary for panics: returns false after reporting one.
bool run_guarded(const std::function<void()>& work);

// Names the calling thread in panic reports.
void set_thread_name(std::string name);

}  // namespace quorvane
