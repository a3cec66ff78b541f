/*
 * Holds the line protocol to its edges: which requests are taken, how the native side's are
 * written, which fault a broken reply gives, and how the framer joins chunks. The bad lines are
 * mostly a good one with a single thing changed. The size tests work at the exact limit and one
 * byte over it.
 */
#include "bridge/lines.h"

#include <gtest/gtest.h>

#include "bridge/errors.h"

namespace quorvane {
namespace {

// Id, command and payload go in as raw JSON, so the first two bring their own quotes and a test
// can pass a value of the wrong type. Doubled braces are how fmt writes a single one.
std::string request(std::string_view payload, std::string_view id = R"("a1-b.2_")",
                    std::string_view command = R"("live.feedProtection.set")") {
  return fmt::format(R"({{"version":1,"id":{},"command":{},"payload":{}}})", id, command, payload) + "\n";
}

TEST(RequestLine, TakesExactlyOneLineOfTheProtocol) {
  const auto line = read_request_line(request(R"({"b":[1,{"c":null}]})"));
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(line->id, "a1-b.2_");
  EXPECT_EQ(line->method, "live.feedProtection.set");
  EXPECT_EQ(line->payload, Json::parse(R"({"b":[1,{"c":null}]})"));
  // The child gets the content as the interface wrote it, ending in LF.
  EXPECT_EQ(line->text, request(R"({"b":[1,{"c":null}]})"));
  // A CR put in before the LF is accepted, and the child's text comes out without it.
  EXPECT_EQ(read_request_line(request("{}").insert(request("{}").size() - 1, "\r"))->text, request("{}"));

  const std::string bad_utf8 = request(R"({"a":"\xff"})");
  // All of these are far below the size limit, whose refusal has a code of its own.
  for (const std::string& text : {
           request("{}").substr(0, request("{}").size() - 1),  // no line end
           "\n" + request("{}"),                               // a second line
           request("[]"),                                      // payload not an object
           request("{}", R"("")"),                             // empty id
           request("{}", "\"" + std::string(81, 'a') + "\""),  // id too long
           request("{}", R"("a b")"),                          // id with a space
           request("{}", R"("1")", R"("live")"),               // one word only
           request("{}", R"("1")", R"("Live.get")"),           // upper-case start
           request("{}", R"("1")", R"("live.get2")"),          // a digit
           std::string(R"({"version":2,"id":"1","command":"a.b","payload":{}})") + "\n",
           std::string(R"({"version":1,"id":"1","command":"a.b","payload":{},"x":0})") + "\n",
           std::string(R"({"version":1,"id":"1","id":"2","command":"a.b","payload":{}})") + "\n",
           bad_utf8,
           std::string("not json\n"),
       }) {
    EXPECT_EQ(read_request_line(text).error(), bridge_error::invalid_request) << text;
  }
}

TEST(RequestLine, CountsTheContentWithoutItsLineEnd) {
  const std::string frame = request(R"({"a":""})");
  // How many characters fill the content up to the limit: `frame` has an empty text in it, and its
  // LF is not counted.
  const std::size_t room = max_request_line_bytes - (frame.size() - 1);
  const std::string full = request(fmt::format(R"({{"a":"{}"}})", std::string(room, 'x')));
  ASSERT_EQ(full.size() - 1, max_request_line_bytes);
  EXPECT_TRUE(read_request_line(full));
  // The line end is now two bytes long, yet the content is the same and still fits.
  EXPECT_TRUE(read_request_line(full.substr(0, full.size() - 1) + "\r\n"));
  // One character more, and the content is at 131,073 bytes.
  const std::string over = request(fmt::format(R"({{"a":"{}"}})", std::string(room + 1, 'x')));
  EXPECT_EQ(read_request_line(over).error(), bridge_error::request_too_large);
}

TEST(RequestLine, IsWrittenInTheProtocolsOrderAndWithinItsLimit) {
  // The payload is given as `z`, `a` and written as `a`, `z`, since the JSON object sorts its
  // keys. The four outer members keep the order of the protocol because they are written as text.
  const auto line = make_request_line("id-1", "live.orderResumeReview", Json{{"z", 1}, {"a", true}});
  EXPECT_EQ(line->text, R"({"version":1,"id":"id-1","command":"live.orderResumeReview","payload":{"a":true,"z":1}})"
                        "\n");
  // The text alone has the size of the limit, so the frame around it is what goes over.
  const Json huge = {{"a", std::string(max_request_line_bytes, 'x')}};
  EXPECT_EQ(make_request_line("id-1", "a.b", huge).error(), bridge_error::request_too_large);
}

TEST(ReplyLine, IsAnAnswerToOneRequest) {
  // The part that each good reply needs. `connection` is not looked at: a reply may hold more than
  // the reader asks for, unlike a request.
  const std::string bridge = R"("bridge":{"protocolVersion":1,"connection":"connected"})";
  const auto ok = read_reply_line(R"({"id":"7","ok":true,"data":{"x":1},)" + bridge + "}");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->id, "7");
  EXPECT_EQ(ok->data, Json::parse(R"({"x":1})"));
  const auto refused = read_reply_line(R"({"id":"7","ok":false,"error":{"code":"offline"},)" + bridge + "}");
  EXPECT_EQ(member(refused->error, "code"), "offline");

  // Each line stands beside the fault it must give. The line with the null id is in order
  // otherwise, or the shape would be named first.
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"not a reply", "reply_not_json"},
      {"\xff", "reply_not_utf8"},
      {R"({"id":null,"ok":false,"error":{"code":"x"},)" + bridge + "}", "reply_without_id"},
      {R"({"id":"7","ok":true,"data":1})", "reply_shape"},
      {R"({"id":"7","ok":true,"data":1,"bridge":{"protocolVersion":2}})", "reply_shape"},
      {R"({"id":"7","ok":"yes","data":1,)" + bridge + "}", "reply_shape"},
      {R"({"id":"7","ok":true,)" + bridge + "}", "reply_shape"},
      {R"({"id":"7","ok":false,"error":{"code":5},)" + bridge + "}", "reply_shape"},
      {R"([1,2])", "reply_shape"},
  };
  for (const auto& [line, fault] : faults) EXPECT_EQ(read_reply_line(line).error(), fault) << line;
}

TEST(LineFramer, JoinsChunksAndDropsLineEnds) {
  LineFramer framer;
  // Without an LF nothing is complete, so "ab" waits in the framer.
  EXPECT_EQ(framer.push("ab").value(), std::vector<std::string>{});
  // The LF alone and the CR LF alone are empty lines and are skipped; "d" stays open.
  EXPECT_EQ(framer.push("c\r\n\n\r\nd").value(), std::vector<std::string>{"abc"});
  EXPECT_TRUE(framer.holds_partial_line());
  // The first line joins the "d" of the last call with the "e" of this one.
  EXPECT_EQ(framer.push("e\nf\n").value(), (std::vector<std::string>{"de", "f"}));
  EXPECT_FALSE(framer.holds_partial_line());
}

TEST(LineFramer, BreaksForGoodOnALineOverTheLimit) {
  const std::string longest(max_reply_line_bytes, 'x');
  LineFramer framer;
  // The CR makes the open line one byte longer than the limit, which is allowed, as it is dropped
  // at the LF.
  EXPECT_EQ(framer.push(longest + "\r\n").value().at(0).size(), max_reply_line_bytes);
  // Here the additional byte is content, so the same length is refused.
  EXPECT_EQ(framer.push(longest + "x\n").error(), "reply_too_large");
  // A line that would fit is refused as well, since the framer stays broken.
  EXPECT_EQ(framer.push("short\n").error(), "reply_too_large");

  // Also without a line end: it is never kept whole.
  LineFramer unterminated;
  // At the limit plus a CR the line could still end well, so it is held; the next byte that is no
  // LF rules that out.
  EXPECT_TRUE(unterminated.push(longest + "\r"));
  EXPECT_EQ(unterminated.push("x").error(), "reply_too_large");
}

}  // namespace
}  // namespace quorvane
