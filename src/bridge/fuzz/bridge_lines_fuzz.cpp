// A session driver whose connection host writes the fuzzer's bytes. The first byte cuts them into pieces of that
// size, as a pipe may deliver them. Whatever it writes, each of the two lines in flight is settled, the interface hears
// only replies to its own line, and the session ends with one close message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/fuzz/expect.h"
#include "base/testing/fake_event_loop.h"
#include "bridge/session.h"
#include "bridge/testing/fake_connection_host.h"
#include "platform/testing/fake_files.h"

namespace quorvane {
namespace {

constexpr std::string_view interface_id = "ui-7";
constexpr std::string_view internal_id = "native-0f3a";

// Takes the place of the page. It accepts every message, so a session here never closes because
// its page is gone.
class RecordingChannel final : public Channel {
 public:
  bool send(const Json& message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<Json> messages;
};

// Checks all that the page heard, in order. Only the last message may be the close, so a second
// close would fail the test for data. With the close counted, two messages leave room for one
// reply.
void check_messages(const std::vector<Json>& messages) {
  fuzz_expect(!messages.empty() && member(messages.back(), "type") == "close", "the session did not say it closed");
  for (std::size_t index = 0; index + 1 < messages.size(); ++index) {
    const Json& message = messages[index];
    fuzz_expect(member(message, "type") == "data", "a message other than data before the close");
    const auto chunk = as_text(member(message, "chunk"));
    fuzz_expect(chunk.has_value(), "data without its chunk");
    const Result<ReplyLine> reply = read_reply_line(*chunk);
    fuzz_expect(reply && reply->id == interface_id, "the interface heard a line that answers something else");
  }
  fuzz_expect(messages.size() <= 2, "the interface heard more replies than it asked for");
}

}  // namespace
}  // namespace quorvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  if (size == 0) return 0;
  // 1 to 256 bytes a piece; the added one keeps the loop below moving when the first byte is zero.
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string output(reinterpret_cast<const char*>(data) + 1, size - 1);

  FakeEventLoop loop;
  FakeFiles files{loop};
  const Path program = "/res/client/Quorvane.Client.exe";
  files.put(program, "#!");
  FakeConnectionHost host{loop};
  const SessionServices services{.loop = loop,
                                 .start_process = host.starter(),
                                 .files = files,
                                 .reports = new_report_state("/data", "https://server.test", files, loop),
                                 .report_exit = [](const std::shared_ptr<ReportState>&, HostExit) {},
                                 .launch = {program, {"--bridge"}}};
  // Lives outside the block, so that its messages can be checked after the session is gone.
  const auto channel = std::make_shared<RecordingChannel>();
  {
    const auto session = BridgeSession::create(services, channel);
    const auto started = loop.start(session->start());
    fuzz_expect(*started && **started, "the session did not start");

    // The two lines have different origins and so a slot each: both are written at once. The
    // interface's promise settles as its line is written, the internal one with a reply, its
    // deadline or the close.
    auto asked =
        session->queue_line(BridgeSession::Origin::interface,
                            *make_request_line(std::string(interface_id), "live.state.get", Json::object()), 45s);
    auto native = session->queue_line(BridgeSession::Origin::internal,
                                      *make_request_line(std::string(internal_id), "orders.review", {{"n", 1}}), 10s);
    fuzz_expect(asked && native, "a line was refused");
    loop.run_until_idle();

    FakeChild& child = host.last();
    // A child that has ended writes nothing more, so the rest of the bytes is dropped.
    for (std::size_t at = 0; at < output.size() && !child.has_exited(); at += piece) {
      child.send(output.substr(at, piece));
      loop.run_until_idle();
    }
    // Well past the internal line's 10 s, so without an answer it has expired by now.
    loop.advance(60s);
    // A host that still runs ends normally here; the time after it lets the session's drain and
    // stop timers run.
    if (!child.has_exited()) child.exit(0);
    loop.advance(10s);

    fuzz_expect(asked->is_settled() && native->is_settled(), "a line was never settled");
    fuzz_expect(session->is_closed(), "the session never closed");
  }
  check_messages(channel->messages);
  loop.drop_tasks();
  return 0;
}
