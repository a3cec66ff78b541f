#include "base/panic.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quorvane {
namespace {

struct PanicException : std::logic_error {
  PanicException(std::string_view message, std::source_location where, bool is_built)
      : std::logic_error(std::string(message)), location(where), built(is_built) {}

  std::source_location location;
  bool built;
};

void print_panic(const Panic& fault) {
  const auto place =
      fault.location ? fmt::format(" at {}:{}", fault.location->file_name(), fault.location->line()) : "";
  std::fputs(fmt::format("thread '{}' panicked{}: {}\n", fault.thread, place, fault.message).c_str(), stderr);
}

// Static initialisation runs on the main thread; a thread that nobody named reads as "-".
const std::thread::id main_thread = std::this_thread::get_id();
// The name is kept in a thread-local array, which needs no destructor. On Windows a name held in a thread-local
// string broke the heap now and then as its thread ended (a thread started by the system's own call, with a name too
// long to sit inside the string), and the program failed later at some other call.
constexpr std::size_t thread_name_capacity = 32;
thread_local std::array<char, thread_name_capacity> named{};

std::string thread_name() {
  if (named[0] != '\0') return std::string(named.data());
  return std::this_thread::get_id() == main_thread ? "main" : "-";
}

// Never destroyed: a detached thread may panic while the process exits.
struct HandlerCell {
  std::mutex mutex;
  PanicHandler handler = print_panic;
};

HandlerCell& handler_cell() {
  static auto* const cell = new HandlerCell;
  return *cell;
}

Panic describe(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const PanicException& error) {
    return {error.what(), error.location, thread_name(), error.built};
  } catch (const std::exception& error) {
    return {error.what(), std::nullopt, thread_name(), true};
  } catch (...) {
    return {"unknown exception", std::nullopt, thread_name(), true};
  }
}

}  // namespace

void panic(std::string_view message, std::source_location location) { throw PanicException(message, location, false); }

void panic_built(std::string message, std::source_location location) { throw PanicException(message, location, true); }

PanicHandler set_panic_handler(PanicHandler handler) {
  HandlerCell& cell = handler_cell();
  const std::scoped_lock lock(cell.mutex);
  return std::exchange(cell.handler, std::move(handler));
}

void report_panic(const std::exception_ptr& exception) {
  HandlerCell& cell = handler_cell();
  std::unique_lock lock(cell.mutex);
  const PanicHandler handler = cell.handler;
  lock.unlock();
  handler(describe(exception));
}

bool run_guarded(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    report_panic(std::current_exception());
    return false;
  }
}

void set_thread_name(std::string name) {
  const std::size_t length = std::min(name.size(), thread_name_capacity - 1);
  std::memcpy(named.data(), name.data(), length);
  named[length] = '\0';
}

}  // namespace quorvane
