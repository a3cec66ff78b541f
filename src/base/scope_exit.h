#pragma once

#include <utility>

namespace quorvane {

// Runs an action on every way out of a scope, unless it is dismissed.
template <typename Action>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (!dismissed_) action_();
  }

  void dismiss() { dismissed_ = true; }

 private:
  Action action_;
  bool dismissed_ = false;
};

}  // namespace quorvane
