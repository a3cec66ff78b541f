/*
 * Holds the part of the test server that needs no socket calls: parsing a request, recording it
 * and composing the answer. The platform's `serve` calls `exchange` for each accepted connection,
 * with two functions that receive and send bytes. The recorded requests are shared with the test's
 * thread under the mutex.
 */
#include "platform/testing/loopback_http_server.h"

#include <algorithm>

#include "base/text.h"

namespace quorvane {
namespace {

std::optional<ServedRequest> read_request(const std::function<std::string()>& receive) {
  std::string received;
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  while (true) {
    if (head_end == std::string::npos) {
      // Searched again from the start after each receive, because the blank line may be split
      // between two of them.
      head_end = received.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::string lower = to_ascii_lower(received.substr(0, head_end));
        if (const std::size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
          // 17 is the length of the text searched for, with its leading line break. That line
          // break keeps a name such as "x-content-length" from matching, and stoul skips the space
          // before the number.
          body_length = std::stoul(lower.substr(at + 17));
        }
      }
    }
    // The 4 bytes are the blank line. With the head ending at 40 and a body of 5, reading goes on
    // until 49 bytes are there.
    if (head_end != std::string::npos && received.size() >= head_end + 4 + body_length) break;
    const std::string bytes = receive();
    if (bytes.empty()) return std::nullopt;
    received += bytes;
  }
  ServedRequest request;
  // Splitting at '\n' leaves a '\r' on the lines, which trim takes off.
  const auto lines = split(std::string_view(received).substr(0, head_end), '\n');
  const auto words = split(trim(lines[0]), ' ');
  if (words.size() < 2) return std::nullopt;
  request.method = std::string(words[0]);
  request.target = std::string(words[1]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(to_ascii_lower(trim(lines[i].substr(0, colon))),
                                 std::string(trim(lines[i].substr(colon + 1))));
  }
  request.body = received.substr(head_end + 4, body_length);
  return request;
}

}  // namespace

std::string ServedRequest::header(std::string_view name) const {
  // The stored names are already in lower case. Of repeated headers the first wins, and an absent
  // one reads as empty.
  const auto found = std::ranges::find(headers, to_ascii_lower(name), &std::pair<std::string, std::string>::first);
  return found == headers.end() ? "" : found->second;
}

std::string LoopbackHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServedRequest> LoopbackHttpServer::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::exchange(const std::function<std::string()>& receive,
                                  const std::function<void(std::string_view)>& send) {
  const std::optional<ServedRequest> request = read_request(receive);
  if (!request) return;
  {
    const std::scoped_lock lock(mutex_);
    // Recorded before the answer is sent, so a client that has its answer finds the request
    // listed. The mutex is released before the handler runs, which may therefore call `requests`.
    requests_.push_back(*request);
  }
  const ServedResponse response = handler_(*request);
  std::this_thread::sleep_for(response.delay);
  std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\n";
  for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
  text += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  send(text + response.body);
}

}  // namespace quorvane
