#include "app/firewall/firewall.h"

#include <gmock/gmock.h>

#include "tests/firewall/facts.h"
#include "tests/support/stand_in/stand_in.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::SizeIs;
using enum Protocol;

LanScan one_private_network() {
  return {{{"{AB}", "WLAN", "Wireless", {{{192, 168, 1, 20}, 24}}, kIfTypeWifi, 30, true, true}},
          {{"ab", {{"Home", true, LanNetworkCategory::private_network}}}}};
}

class Firewall : public testing::Test {
 protected:
  void probe(std::string_view data) {
    program.on("status", {.output = fmt::format(R"({{"ok":true,"data":{}}})", data)});
    firewall.probe_helper();
  }
  void offer_repair() {
    probe(R"({"kind":"status","protocol_version":3,"capabilities":[1,"firewall-repair-v1"]})");
  }

  TempFolder root;
  const std::string exe = path_text(root.folders().executable.value());
  StandIn program{root / "bin/murel-driver-helper.exe"};
  DriverHelper helper{root.folders()};
  LanNetworkState network{std::nullopt, one_private_network, [] {}};
  const std::string id = network.refresh().selected_interface_id.value();
  Result<FirewallFacts> facts = usual_facts();
  LanPorts ports{8421, 8422};
  FirewallState firewall{
      root.folders(), network, helper, {[this] { return facts; }, [this] { return ports; }}};
};

TEST_F(Firewall, FingerprintsHashTheirExactTexts) {
  offer_repair();
  facts = usual_facts(
      {block({.name = "b", .profiles = kFirewallProfilePrivate, .application_name = exe})});
  const std::string key = Json(program_key(exe)).dump();
  const std::string shared =
      R"("evaluated":["private"],"exe":)" + key + R"(,"interface":")" + id +
      R"(","policies":[{"allowInboundRules":true,"blockAllInbound":false,"defaultInboundAction":"block",)"
      R"("excludedOnSelectedInterface":false,"firewallEnabled":true,"localRuleMerge":"allowed",)"
      R"("profile":"private"}],)";

  const FirewallRepairPlan plan = must(firewall.build_plan(id, {udp, tcp, udp}));

  EXPECT_EQ(
      plan.based_on_inspection_fingerprint,
      firewall_fingerprint(
          "{" + shared + R"("rules":[{"action":"block","applicationName":)" + key +
          R"(,"direction":"in","displayName":null,"enabled":true,"group":null,"groupState":null,)"
          R"("hasAppContainer":false,"hasUnresolvedConditions":false,"interfaceTypes":"all",)"
          R"("interfaces":"any","localAddresses":"any","localPorts":"any","name":"b",)"
          R"("profiles":{"set":["private"]},"protocol":"any","remoteAddresses":"any",)"
          R"("remotePorts":"any","serviceName":null,"source":"unknown"}]})"));
  EXPECT_EQ(plan.plan_fingerprint,
            firewall_fingerprint(R"({"blocksToRemove":["b","b"],)" + shared +
                                 R"("protocols":["tcp","udp"],)"
                                 R"("targetProfiles":{"tcp":["private"],"udp":["private"]}})"));
  EXPECT_FALSE(plan.automatic);
  EXPECT_EQ(to_json(plan.planned_actions.at(3)).dump(),
            R"({"kind":"check_block_source","protocol":"udp","profile":"private","ruleName":"b",)"
            R"("detail":"source=Unknown"})");
}

TEST_F(Firewall, RepairsOnlyTheApprovedPlanAndThenLooksAgain) {
  offer_repair();
  program.on("firewall-repair", {.output = R"({"ok":true,"own":1})"});
  const std::string approved = must(firewall.build_plan(id, {udp, tcp})).plan_fingerprint;

  EXPECT_EQ(
      firewall.repair(id, {tcp}, approved)["error"],
      json(R"({"code":"environment_changed","message":"repair plan changed before elevation"})"));
  EXPECT_EQ(firewall.repair(id, {}, approved)["error"]["code"], "empty_protocols");
  EXPECT_THAT(program.calls(), SizeIs(1));

  facts = usual_facts({allow({})});
  EXPECT_EQ(firewall.repair(id, {udp, tcp, udp}, approved), json(R"({"ok":true,"own":1})"));
  EXPECT_THAT(program.calls().at(1),
              ElementsAre("firewall-repair", "--trace-id", SizeIs(36), "--exe-path", exe,
                          "--interface-id", id, "--expected-plan-fingerprint", approved,
                          "--protocol", "tcp", "--protocol", "udp", "--response-file", testing::_));
  EXPECT_THAT(must(firewall.build_plan(id, {tcp})).blockers, ElementsAre("tcp_not_repairable"));
}

TEST_F(Firewall, HelperThatCannotRepairIsIncompatible) {
  for (const char* data :
       {R"({"kind":"status","protocol_version":1,"capabilities":["firewall-repair-v1"]})",
        R"({"kind":"status","protocol_version":2.0,"capabilities":["firewall-repair-v1"]})",
        R"({"kind":"status","protocol_version":2,"capabilities":["other"]})", "garbage"}) {
    probe(data);
    EXPECT_EQ(firewall.repair(id, {tcp}, "")["error"]["message"],
              "firewall repair capability unavailable")
        << data;
  }
  offer_repair();
  const Json reply =
      firewall.repair(id, {tcp}, must(firewall.build_plan(id, {tcp})).plan_fingerprint);
  EXPECT_EQ(reply["error"]["code"], "helper_incompatible");
  EXPECT_EQ(reply.size(), 3U);
}

TEST_F(Firewall, FailuresAreReportsAndLeaveTheCacheAlone) {
  facts = fail("CoCreateInstance(NetFwPolicy2): no");
  EXPECT_EQ(
      to_json(firewall.preflight(id).udp).dump(),
      R"({"port":8422,"verdict":"inspection_failed","confidence":"unknown","repairMode":"none",)"
      R"("reasonCodes":["com_inspection_failed"],"targetProfiles":[],"profileResults":[]})");
  EXPECT_EQ(error_of(firewall.build_plan(id, {tcp})), "no_preflight");

  facts = usual_facts();
  const Json report = to_json(firewall.preflight(id));
  EXPECT_THAT(firewall.preflight("other").diagnostic_warnings,
              ElementsAre("stale_network_selection"));
  EXPECT_EQ(error_of(firewall.build_plan("other", {tcp})), "environment_changed");

  facts = usual_facts({allow({})});
  EXPECT_EQ(to_json(firewall.preflight(id)), report);
  ports.udp.reset();
  EXPECT_EQ(firewall.preflight(id).tcp.verdict, FirewallVerdict::rules_allow);
  EXPECT_THAT(firewall.preflight(id).udp.reason_codes, ElementsAre("listener_not_ready"));
}

}  // namespace
}  // namespace murel::test
