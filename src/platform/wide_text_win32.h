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

// A name as the system holds it: as `narrowed`, except that a lone surrogate, which no UTF-8 text may hold, keeps its
// three-byte form. The text is then no valid UTF-8, and a caller that checks names refuses it, as it refuses such a
// name on POSIX, instead of taking it for another name.
inline std::string narrowed_name(std::wstring_view wide) {
  std::string text;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    unsigned value = wide[i];
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10U) + (static_cast<unsigned>(wide[++i]) - 0xDC00);
    }
    const auto byte = [&text](unsigned bits) { text += static_cast<char>(bits); };
    if (value < 0x80) {
      byte(value);
    } else if (value < 0x800) {
      byte(0xC0 | (value >> 6U));
      byte(0x80 | (value & 0x3FU));
    } else if (value < 0x10000) {
      byte(0xE0 | (value >> 12U));
      byte(0x80 | ((value >> 6U) & 0x3FU));
      byte(0x80 | (value & 0x3FU));
    } else {
      byte(0xF0 | (value >> 18U));
      byte(0x80 | ((value >> 12U) & 0x3FU));
      byte(0x80 | ((value >> 6U) & 0x3FU));
      byte(0x80 | (value & 0x3FU));
    }
  }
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
