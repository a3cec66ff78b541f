#include "live/testing/live_fixture.h"

namespace quorvane {

VendorHosts test_vendor_hosts() {
  return {.evolution_domains = {"evo-games.test", "evo-live.test", "evo-tables.test", "evo-studio.test"},
          .speed_host = "speed-baccarat.test",
          .speed_game_hosts = {"speed-baccarat.test", "play.speed-baccarat.test"}};
}

LiveReports recording(std::vector<RecordedFailure>& failures) {
  return {
      .failure =
          [&failures](std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields) {
            failures.push_back({std::string(flow), std::string(stage), std::string(reason), std::move(fields)});
          },
      .log = [](std::string_view, LogFields) {}};
}

LiveFixture::LiveFixture()
    : live(loop, test_vendor_hosts(),
           {.failure =
                [this](std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields) {
                  failures.push_back({std::string(flow), std::string(stage), std::string(reason), std::move(fields)});
                },
            .log = [this](std::string_view event,
                          LogFields fields) { lines.push_back({std::string(event), std::move(fields)}); }}) {}

}  // namespace quorvane
