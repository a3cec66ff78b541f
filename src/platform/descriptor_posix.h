#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/io_error.h"

namespace quorvane {

// Repeats a system call that a signal interrupted.
template <typename Call>
auto uninterrupted(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// The outcome of a system call that answers -1 on failure.
inline IoResult<> checked(long result) {
  if (result == -1) return fail(IoError::last());
  return {};
}

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int number = -1) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(number_, other.number_);
    return *this;
  }
  ~Descriptor() {
    if (number_ != -1) ::close(number_);
  }

  int number() const { return number_; }

  // The number of bytes read; 0 at the end.
  IoResult<std::size_t> read(char* buffer, std::size_t size) const {
    const ssize_t count = uninterrupted([&] { return ::read(number_, buffer, size); });
    TRY(checked(count));
    return static_cast<std::size_t>(count);
  }

  IoResult<> write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t count = uninterrupted([&] { return ::write(number_, bytes.data(), bytes.size()); });
      TRY(checked(count));
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
  }

 private:
  int number_;
};

}  // namespace quorvane
