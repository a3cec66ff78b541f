#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace quorvane {

// UTF-8 to the system's UTF-16 and back; an invalid sequence becomes U+FFFD.
inline std::wstring widened(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

inline std::string narrowed(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string text(
      static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}

// Owns a handle of the kernel; both null and INVALID_HANDLE_VALUE count as none.
class Handle {
 public:
  explicit Handle(HANDLE value = nullptr) : value_(value == INVALID_HANDLE_VALUE ? nullptr : value) {}
  Handle(Handle&& other) noexcept : value_(other.release()) {}
  Handle& operator=(Handle other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~Handle() {
    if (value_ != nullptr) ::CloseHandle(value_);
  }

  HANDLE get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  HANDLE release() { return std::exchange(value_, nullptr); }

 private:
  HANDLE value_;
};

}  // namespace quorvane
