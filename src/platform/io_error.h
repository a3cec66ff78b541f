#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorvane {

// The categories that code tests for. Others, such as "StorageFull", appear only in logs and reports.
namespace io_kind {
inline constexpr std::string_view not_found = "NotFound";
inline constexpr std::string_view permission_denied = "PermissionDenied";
inline constexpr std::string_view already_exists = "AlreadyExists";
inline constexpr std::string_view would_block = "WouldBlock";
inline constexpr std::string_view invalid_data = "InvalidData";
inline constexpr std::string_view other = "Other";
inline constexpr std::string_view uncategorized = "Uncategorized";
}  // namespace io_kind

struct IoError {
  static IoError from_os_code(int code);
  // The error of the system call that has just failed on this thread.
  static IoError last();

  // A category name with static storage.
  std::string_view kind = io_kind::other;
  std::optional<int> os_code;

  // "NotFound (os error 2)"
  std::string text() const {
    return std::string(kind) + (os_code ? " (os error " + std::to_string(*os_code) + ")" : "");
  }

  bool operator==(const IoError&) const = default;
};

template <typename T = void>
using IoResult = Result<T, IoError>;

}  // namespace quorvane
