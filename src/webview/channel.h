#pragma once

#include "base/json.h"

namespace quorvane {

// Carries messages, in order, to the document that passed it to a command.
class Channel {
 public:
  virtual ~Channel() = default;

  // False when that document or its window is gone; when the document has left 1,024 messages untaken, from then on;
  // and for a message of more than 8 MiB as JSON.
  virtual bool send(const Json& message) = 0;
  // False once that document or its window is gone (a reload or a close): nothing takes its messages any more, and a
  // refused send then says nothing about a page that still lives. A channel that cannot tell counts as open.
  virtual bool is_open() const { return true; }
};

}  // namespace quorvane
