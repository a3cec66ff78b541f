#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/testing/fake_event_loop.h"
#include "evolution/input/demo_input.h"
#include "live/testing/live_fixture.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {

// The multiplay page as the page script would read it, played for one room. Presses land where the page script
// pointed: a press on the spot stakes the selected chip, on a chip of the open tray selects it.
class FakeMultiplay {
 public:
  explicit FakeMultiplay(std::shared_ptr<FakeWindow> window);

  // The request of a call of the page script, or null for any other script.
  static Json request_of(const std::string& script);

  std::shared_ptr<FakeWindow> window;
  std::string table_id = "evo_baccarat_7";
  bool found = true;
  bool menu_open = false;
  std::optional<std::int64_t> selected = 10000;
  std::vector<std::int64_t> chips = {1000, 5000, 10000, 25000, 125000, 500000};
  bool tray_open = false;
  std::optional<std::int64_t> seconds = 15;
  std::uint32_t cards = 0;
  std::optional<std::int64_t> min = 1000;
  std::optional<std::int64_t> max = 5000000;
  std::int64_t player = 0;
  std::int64_t banker = 0;
  std::optional<std::int64_t> wallet = 1000000;
  std::optional<std::string> name = "Baccarat 7";
  std::string spot = "ok";
  std::optional<std::string> clock = "12:30:05";
  // The share of each spot press that the page takes: 1 takes the chip, 0 ignores the press.
  double takes = 1;
  // While set, probes without an answer read nothing of the stake (the spot shows no single value).
  bool stake_unreadable = false;
  // The answer to "evo_mount"; the room is found after this many later readings.
  Json mount_reply = nullptr;
  int found_after_mount = -1;
  std::optional<std::string> upkeep;

  // Overrides the answer to one action; an empty optional leaves the page silent.
  std::map<std::string, std::function<std::optional<EvalResult>(const Json&)>> answers;

  // What the page script was asked, in order, and the clicks the page took (action of the pointed control).
  std::vector<Json> requests;
  std::vector<std::string> clicks;

  Json probe_reply(const Json& request) const;

 private:
  std::optional<EvalResult> answer(const std::string& script);
  void click(Point point);

  std::map<std::pair<double, double>, std::string> pointed_;
  int readings_after_mount_ = -1;
};

// A DemoInput on a fake loop whose log lines, failure events and queued reports the test reads, with a vendor window
// on the multiplay page. Published batches settle its pending orders, as they do in the application.
struct InputFixture : LiveFixture {
  InputFixture();

  std::vector<std::string> steps(std::string_view event) const;
  std::string field(const RecordedLine& line, std::string_view key) const;
  const RecordedLine* last_line(std::string_view event, std::string_view key, std::string_view value) const;

  FakeWebview webview{loop};
  std::shared_ptr<FakeWindow> window = webview.add_window(
      window_label::vendor, "https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay");
  FakeMultiplay page{window};
  std::vector<Json> reports;
  // The same reports as compact text, with their members in the order they were queued in.
  std::vector<std::string> report_texts;
  DemoInput input;
};

}  // namespace quorvane
