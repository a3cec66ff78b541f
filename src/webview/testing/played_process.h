#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/piped_process.h"
#include "webview/command.h"

namespace quorvane {

// The browser's process as a test plays it: what the layer writes down the pipe gathers in `written`, and a kill
// sets `killed`.
class PlayedProcess final : public PipedProcess {
 public:
  PlayedProcess(std::string& written, bool& killed) : written_(written), killed_(killed) {}
  ProcessId id() const override { return 4242; }
  void write(std::string_view bytes) override { written_ += bytes; }
  void close_input() override {}
  void kill() override { killed_ = true; }

 private:
  std::string& written_;
  bool& killed_;
};

// One page, /index.html, with a policy header.
class OnePage final : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    if (path != "/index.html") return std::nullopt;
    return Asset{.content_type = "text/html", .body = "<p>", .headers = {{"Content-Security-Policy", "x"}}};
  }
};

}  // namespace quorvane
