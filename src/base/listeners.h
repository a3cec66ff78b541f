#pragma once

#include <functional>
#include <vector>

namespace quorvane {

// The listeners of one event, called in the order they were added. They stay for the life of the event's source.
template <typename... Arguments>
class Listeners {
 public:
  void add(std::function<void(Arguments...)> listener) { listeners_.push_back(std::move(listener)); }

  void notify(Arguments... arguments) const {
    // A copy, because a listener may add another or let go of the source.
    for (const auto& listener : std::vector(listeners_)) listener(arguments...);
  }

  void clear() { listeners_.clear(); }
  bool empty() const { return listeners_.empty(); }

 private:
  std::vector<std::function<void(Arguments...)>> listeners_;
};

}  // namespace quorvane
