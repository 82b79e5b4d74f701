#include "app/lan/lan_network.h"

#include <gmock/gmock.h>

#include <latch>

#include "tests/support/basics/basics.h"
#include "tests/support/basics/captured_log.h"

namespace murel::test {
namespace {

LanAdapter adapter(const std::string& id, uint32_t if_type, uint32_t metric, uint8_t host) {
  return {.adapter_name = id,
          .friendly_name = "Network",
          .addresses = {{{192, 168, 1, host}, 24}},
          .if_type = if_type,
          .ipv4_metric = metric,
          .up = true,
          .has_gateway = true};
}

class LanNetwork : public testing::Test {
 protected:
  LanNetworkState start() {
    return {folder.path(), [this] { return scan; }, [this] { ++switches; }};
  }
  std::string file() const { return must(read_file(folder / "lan-network-selection.json")); }

  TempFolder folder;
  LanScan scan{{adapter("{WIFI}", kIfTypeWifi, 50, 5), adapter("{WIRE}", kIfTypeEthernet, 25, 6)}};
  int switches = 0;
};

TEST(LanCandidates, OfferOnlyAddressesThatAPhoneCouldReach) {
  LanAdapter down = adapter("down", kIfTypeWifi, 1, 1);
  down.up = false;
  LanAdapter link_local = adapter("link-local", kIfTypeWifi, 1, 1);
  link_local.addresses = {{{169, 254, 3, 4}, 16}, {{224, 0, 0, 1}, 4}, {{10, 0, 0, 1}, 33}};
  LanAdapter usable = adapter("{AB-CD}", kIfTypeWifi, 7, 1);
  usable.addresses = {{{0, 0, 0, 0}, 0}, {{10, 0, 0, 5}, 24}, {{192, 168, 1, 7}, 24}};
  const NetworkList networks{{"ab-cd", {{" ", false}, {"Home", true, LanNetworkCategory::domain}}}};

  EXPECT_EQ(
      to_json(lan_candidates(
                  {{down, link_local, adapter("lo", kIfTypeLoopback, 1, 1), usable}, networks}))
          .dump(),
      R"([{"interfaceId":"{AB-CD}","name":"Network","networkNames":["Home"],"kind":"wifi",)"
      R"("ipv4":"10.0.0.5","prefixLength":24,"profiles":["domain","public"],)"
      R"("isDefaultRoute":true,"recommended":true,"confidence":"high","metric":7,)"
      R"("hasInternet":true,"secondaryIpv4":["192.168.1.7"]}])");
}

TEST(LanCandidates, AreClassifiedByTheirTextsBeforeTheirType) {
  const std::tuple<uint32_t, const char*, const char*> cases[] = {
      {kIfTypeEthernet, "Realtek PCIe", "ethernet"},
      {kIfTypeEthernet, "Hyper-V Switch", "virtual"},
      {kIfTypeWifi, "Office vPn", "vpn"},
      {kIfTypePpp, "Virtual dial-up", "vpn"},
      {kIfTypeTunnel, "Docker", "tunnel"},
      {53, "Proprietary", "unknown"}};
  for (const auto& [if_type, description, kind] : cases) {
    LanAdapter one = adapter("id", if_type, 1, 1);
    one.description = description;
    EXPECT_EQ(name_of(lan_candidates({{one}}).at(0).kind), kind) << description;
  }
}

TEST_F(LanNetwork, KeepsItsFirstChoiceAcrossRefreshesAndRestarts) {
  LanNetworkState state = start();
  const LanNetworkSelection first = state.refresh();
  EXPECT_EQ(first.selected_interface_id, "{WIRE}");
  EXPECT_EQ(first.selection_reason, LanSelectionReason::default_route);
  EXPECT_EQ(file(), R"({"guid":"{WIRE}"})");

  scan.adapters[0].ipv4_metric = 1;
  EXPECT_EQ(state.refresh().generation, first.generation);
  const LanNetworkSelection restarted = start().refresh();
  EXPECT_EQ(restarted.selected_interface_id, "{WIRE}");
  EXPECT_EQ(restarted.selection_reason, LanSelectionReason::persisted);

  folder.write("lan-network-selection.json", R"({"guid":"{WIRE}"} and more)");
  EXPECT_EQ(start().refresh().selected_interface_id, "{WIFI}");
}

TEST_F(LanNetwork, RemembersOnlyAGuidThatTheFileHoldsAsText) {
  const std::pair<std::string, const char*> cases[] = {
      {R"( {"older":1,"guid":"{WIFI}"} )"
       "\n",
       "{WIFI}"},
      {R"(["{WIFI}"])", "{WIFI}"},
      {R"({"guid":7})", "{WIRE}"},
      {R"({"guid":"{WIFI}","guid":"{WIFI}"})", "{WIRE}"},
      {R"({"id":"{WIFI}"})", "{WIRE}"},
      {R"({"guid":"{WIFI}"}{})", "{WIRE}"},
  };
  for (const auto& [contents, chosen] : cases) {
    folder.write("lan-network-selection.json", contents);
    EXPECT_EQ(start().refresh().selected_interface_id, chosen) << contents;
  }
}

TEST_F(LanNetwork, OnlyASelectionThatMovesTheAddressDropsWhatWasIssued) {
  LanNetworkState state = start();
  EXPECT_EQ(error_of(state.select("{WIFI}")), "unknown_interface");
  const uint64_t first = state.refresh().generation;

  const LanNetworkSelection picked = must(state.select("{wifi}"));
  EXPECT_EQ(picked.selection_reason, LanSelectionReason::user_selected);
  EXPECT_EQ(picked.generation, first + 1);
  EXPECT_EQ(file(), R"({"guid":"{WIFI}"})");
  EXPECT_EQ(switches, 1);

  scan.adapters[0].addresses[0].octets[3] = 99;
  EXPECT_EQ(state.refresh().generation, first + 2);
  must(state.select("{WIFI}"));
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(state.selected().value().ipv4, "192.168.1.99");
}

TEST_F(LanNetwork, AChoiceThatCannotBeSavedHoldsForThisRunAndIsLogged) {
  must(create_folders(folder / "lan-network-selection.json"));
  const CapturedLog log("warn");
  LanNetworkState state = start();
  state.refresh();
  EXPECT_EQ(must(state.select("{WIFI}")).selected_interface_id, "{WIFI}");
  EXPECT_EQ(state.selected().value().ipv4, "192.168.1.5");
  EXPECT_THAT(log.text(), testing::HasSubstr("lan network selection save failed: "));
}

TEST_F(LanNetwork, FallsBackToAVpnAndThenToNothing) {
  LanNetworkState state = start();
  scan.adapters = {adapter("tunnel", kIfTypeTunnel, 5, 1), adapter("vpn", kIfTypePpp, 5, 2)};
  const LanNetworkSelection fallback = state.refresh();
  EXPECT_EQ(fallback.selected_interface_id, "vpn");
  EXPECT_EQ(fallback.selection_reason, LanSelectionReason::vpn_or_virtual_fallback);
  EXPECT_TRUE(fallback.requires_confirmation);
  EXPECT_FALSE(fallback.candidates[0].recommended);
  EXPECT_TRUE(fallback.candidates[1].recommended);
  EXPECT_EQ(fallback.candidates[1].confidence, LanConfidence::low);

  scan.adapters.clear();
  EXPECT_EQ(to_json(state.refresh()).dump(),
            R"({"generation":3,"selectedInterfaceId":null,"selectionReason":"none",)"
            R"("requiresConfirmation":false,"candidates":[]})");
  EXPECT_FALSE(state.selected());
}

TEST(LanScan, SeesTheSystemsLoopbackAndItsNetworkList) {
  ComWorker worker;
  EXPECT_TRUE(network_list_query(worker));
  const std::vector<LanAdapter> adapters = scan_lan_adapters();
  const auto loopback = std::ranges::find(adapters, kIfTypeLoopback, &LanAdapter::if_type);
  ASSERT_NE(loopback, adapters.end());
  EXPECT_THAT(loopback->addresses.at(0).octets, testing::ElementsAre(127, 0, 0, 1));
  EXPECT_EQ(loopback->addresses.at(0).prefix_length, 8);
}

TEST(ComWorker, AFaultIsThatJobsErrorAndTheNextJobRunsOnTheSameThread) {
  ComWorker worker;
  const auto thread_id = []() -> Result<std::thread::id> { return std::this_thread::get_id(); };
  const std::thread::id first = must(worker.run(thread_id));
  EXPECT_EQ(error_of(worker.run([]() -> Result<int> { throw std::runtime_error("broken"); })),
            "broken");
  EXPECT_EQ(must(worker.run(thread_id)), first);
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(ComWorker, CallersThatComeTogetherEachGetTheirOwnAnswerFromOneThread) {
  ComWorker worker;
  std::vector<std::pair<int, std::thread::id>> answers(8);
  std::latch together(std::ssize(answers));
  std::vector<Thread> callers;
  for (int i = 0; i < std::ssize(answers); ++i) {
    callers.push_back(must(Thread::start("caller", [&, i] {
      together.arrive_and_wait();
      answers[i] = must(worker.run([i]() -> Result<std::pair<int, std::thread::id>> {
        return std::pair(i, std::this_thread::get_id());
      }));
    })));
  }
  std::ranges::for_each(callers, &Thread::join);
  for (int i = 0; i < std::ssize(answers); ++i) {
    EXPECT_EQ(answers[i], std::pair(i, answers[0].second));
  }
  EXPECT_NE(answers[0].second, std::this_thread::get_id());
  EXPECT_EQ(std::ranges::count(Thread::running_names(), "murel-firewall-com"), 1);
}

TEST(ComWorker, ACallerThatIsStoppedDoesNotWaitForASlowJob) {
  std::atomic<bool> running = false;
  std::atomic<bool> released = false;
  ComWorker worker;
  Result<> outcome;
  Thread caller = must(Thread::start("caller", [&] {
    outcome = worker.run([&]() -> Result<> {
      running = true;
      EXPECT_TRUE(eventually([&] { return released.load(); }));
      return {};
    });
  }));
  EXPECT_TRUE(eventually([&] { return running.load(); }));
  caller.stop_and_join();
  released = true;
  EXPECT_EQ(error_of(outcome), "stopped");
}

}  // namespace
}  // namespace murel::test
