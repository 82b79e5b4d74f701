#include <gmock/gmock.h>

#include "tests/support/cloud/app_cloud.h"
#include "tests/support/cloud/pictures.h"
#include "tests/support/headless/headless_app.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

// Large, so that writing them takes long enough to be hit.
std::string padded(std::string picture) { return picture.append(2'000'000, 'x'); }

Json long_rejected_list(int revision) {
  const Json entry = json(R"({"vid":"1234","pid":"5678","reason":"not_a_phone"})");
  return Json::object(
      {{"revision", std::to_string(revision)}, {"entries", Json::Array(5000, entry)}});
}

Thread repeat_until_it_fails(std::function<void()> work) {
  return Thread::start_essential("test-writer", [work = std::move(work)] {
    while (!this_thread::stop_requested() && catch_faults(work)) {
    }
  });
}

TEST(Kill, AtAnyMomentLeavesEachStoredFileOldOrNew) {
  if (under_wine()) {
    GTEST_SKIP() << "the test can kill only the program that starts the application";
  }
  Installation installation;
  AppCloud cloud(installation);
  const std::array pictures{padded(png_picture(16, 8)), padded(png_picture(8, 16))};
  const std::array urls{cloud.host("a", pictures[0]), cloud.host("b", pictures[1])};
  const Path data = installation.app_data();

  for (int round = 1; round <= 12; ++round) {
    HeadlessApp app(installation);
    const Json network = app.ok("lan_network_candidates")["candidates"].at(0);
    if (network.is_null()) {
      GTEST_SKIP() << "this machine has no network interface but loopback";
    }
    const Json pairing = app.ok("cursor_link_start");
    LanPhone phone(must(from_json<uint16_t>(pairing["port"])));
    phone.hello(pairing["token"].text());
    cloud.on_json("GET /drivers/rejected-devices", long_rejected_list(round).dump());

    std::atomic<size_t> downloads = 0;
    const std::array writers{
        repeat_until_it_fails([&] {
          app.ok("lan_network_select", Json::object({{"interfaceId", network["interfaceId"]}}));
          phone.say_hello(pairing["token"].text());
        }),
        repeat_until_it_fails([&] {
          const Json request =
              Json::object({{"cacheKey", "k"}, {"force", true}, {"url", urls[downloads % 2]}});
          app.ok("remote_image_cached", Json::object({{"args", request}}));
          ++downloads;
        })};
    ASSERT_TRUE(eventually([&] { return downloads > 0; }));
    app.ok("rejected_devices_refresh");
    ASSERT_TRUE(eventually([&] { return path_exists(data / "rejected-devices.json"); }));
    // Not a wait for anything: it moves the moment of the kill.
    this_thread::sleep_for(round * 3ms);
    app.kill();

    EXPECT_EQ(json(must(read_file(data / "cursor-link-trust.json")))["device"]["name"],
              "Test Phone");
    EXPECT_FALSE(json(must(read_file(data / "lan-network-selection.json")))["guid"].text().empty());
    EXPECT_EQ(json(must(read_file(data / "rejected-devices.json")))["entries"].size(), 5000U);
    const std::string cached =
        must(read_file(installation.local_app_data() / "remote-images/k.png"));
    EXPECT_TRUE(cached == pictures[0] || cached == pictures[1]);
  }
}

}  // namespace
}  // namespace murel::test
