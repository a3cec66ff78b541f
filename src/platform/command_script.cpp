#include "platform/command_script.h"

namespace quorvane {

std::string quoted_script_path(std::string_view path) {
  std::string text;
  for (const char c : path) {
    if (c == '%') {
      text += "%%";
    } else if (c != '"' && c != '\r' && c != '\n') {
      text += c;
    }
  }
  return text;
}

}  // namespace quorvane
