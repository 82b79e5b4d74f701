#include "base/crypto.h"
#include "base/text.h"
#include "tests/cursor_link/link_fixture.h"
#include "tests/support/basics/captured_log.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

using Handshake = LinkFixture;
using Liveness = LinkFixture;
using Discovery = LinkFixture;
using Identity = LinkFixture;

TEST_F(Handshake, PairingGivesThePhoneItsSecretAndTellsThePage) {
  folder.write("bin/resources/bundled-app.json", R"({"versionName":" 1.5.0 "})");
  const PairingInfo pairing = must(state.start_pairing());
  EXPECT_EQ(pairing.payload,
            R"({"v":1,"host":"192.168.1.5","port":8422,"token":")" + pairing.token + "\"}");
  EXPECT_THAT(pairing.manual_code, SizeIs(6));
  EXPECT_EQ(pairing.manual_code.find_first_not_of("23456789ABCDEFGHJKLMNPQRSTUVWXYZ"),
            std::string::npos);

  CompanionApp& phone = stranger();
  phone.say_hello(pairing.manual_code);
  const TrustedDevice trusted = link.trust.load().value();
  EXPECT_THAT(trusted.secret, SizeIs(32));
  EXPECT_THAT(
      phone.take_lines(),
      ElementsAre(fmt::format(
          R"(HI {{"bundledAppVersion":"1.5.0","desktopId":"{}","desktopVersion":"0.10.2803",)"
          R"("features":["esp32-usb-link-v1","esp32-blob-v1"],"protocol":1,"secret":"{}",)"
          R"("uploadPort":8421,"verdict":"compatible"}})",
          link.trust.desktop_instance_id().value(), trusted.secret)));
  EXPECT_EQ(events.next(kStatusEvent).payload.dump(),
            R"({"phase":"connected","name":"Test Phone","deviceKey":"phone-1",)"
            R"("negotiation":"compatible","appVersion":"1.4.0","appProtocol":1,"route":"lan",)"
            R"("switchReason":"lanUp"})");
  EXPECT_EQ(must(read_file(app_data() / "cursor-link-trust.json")),
            fmt::format("{{\n  \"version\": 1,\n  \"device\": {{\n    \"deviceKey\": \"phone-1\",\n"
                        "    \"secret\": \"{}\",\n    \"name\": \"Test Phone\",\n"
                        "    \"appVersion\": \"1.4.0\",\n    \"lastConnectedAt\": \"{}\"\n  }}\n}}",
                        trusted.secret, trusted.last_connected_at));
  EXPECT_THAT(log(),
              Not(testing::AnyOf(HasSubstr(trusted.secret), HasSubstr(pairing.manual_code))));
}

TEST_F(Handshake, PairingNeedsASocketAndAnInterface) {
  lan_address.reset();
  EXPECT_EQ(error_of(state.start_pairing()), "no_lan_candidate");
  link.record()->cursor_port.reset();
  EXPECT_EQ(error_of(state.start_pairing()), "cursor_link_unavailable");
  EXPECT_EQ(link.record()->data_link_status().reason, "lan_unavailable");
}

TEST_F(Handshake, AKeyOutlivesItsUseButNotItsTime) {
  const std::string token = must(state.start_pairing()).token;
  const Json first = stranger().hello(token);
  clock.advance(900s - 1ms);
  EXPECT_EQ(stranger().hello(token)["secret"], first["secret"]);

  clock.advance(1ms);
  const std::string withdrawn = must(state.start_pairing()).token;
  state.clear_pending_pairings();
  CompanionApp& late = stranger();
  for (const std::string& key : {token, withdrawn, std::string()}) {
    late.say_hello(key);
  }
  EXPECT_THAT(late.take_lines(), IsEmpty());
}

TEST_F(Handshake, PairingAnotherPhoneRevokesTheFirst) {
  CompanionApp& first = paired_phone();
  first.describe_itself();
  EXPECT_EQ(first.hello()["secret"], first.secret());
  EXPECT_TRUE(state.peer_snapshot());

  paired_phone({.device_key = "phone-2", .model = ""});
  EXPECT_FALSE(state.peer_snapshot());
  EXPECT_EQ(first.hello().dump(),
            R"({"bundledAppVersion":"0.0.0","desktopVersion":"0.10.2803","features":)"
            R"(["esp32-usb-link-v1","esp32-blob-v1"],"protocol":1,"verdict":"revoked"})");
  EXPECT_EQ(status()["name"], "Phone");
  EXPECT_EQ(link.trust.load().value().device_key, "phone-2");
}

TEST_F(Handshake, AnAppOfAnotherProtocolLosesItsKeyAndIsShownForAWhile) {
  const std::string token = must(state.start_pairing()).token;
  CompanionApp& phone = stranger();
  phone.say("HELLO - not json");
  EXPECT_EQ(json(phone.next_line("HI "))["verdict"], "appOutdated");
  phone.say("HELLO " + token + R"( {"protocol":2,"appVersion":"9.0"})");
  phone.say_hello(token);
  EXPECT_THAT(phone.take_lines(),
              ElementsAre(R"(HI {"bundledAppVersion":"0.0.0","desktopVersion":"0.10.2803",)"
                          R"("protocol":1,"verdict":"desktopOutdated"})"));

  clock.advance(900s);
  // The second came within a second of the first, and is told with the next datagram.
  phone.say("PING");
  EXPECT_EQ(status().dump(), R"({"phase":"incompatible","negotiation":"desktopOutdated",)"
                             R"("appVersion":"9.0","appProtocol":2})");
  EXPECT_EQ(events.payloads(kStatusEvent).back(), status());
  clock.advance(1ms);
  EXPECT_EQ(status().dump(), R"({"phase":"offline"})");
  // Once its notice has ended, the same app is news again, and only once.
  const size_t told = events.payloads(kStatusEvent).size();
  for (int hello = 0; hello < 2; ++hello) {
    phone.say(R"(HELLO - {"protocol":2,"appVersion":"9.0"})");
  }
  clock.advance(1s);
  phone.say("PING");
  EXPECT_EQ(events.payloads(kStatusEvent).size(), told + 1);
}

TEST_F(Handshake, AStrangersFlipsOfStatusAreToldOnceASecondAndThePhonesOwnAtOnce) {
  const std::string old_hello = R"(HELLO - {"appVersion":"0.9","protocol":0})";
  const std::string newer_hello = R"(HELLO - {"appVersion":"9.0","protocol":2})";
  CompanionApp& flipper = stranger();
  for (int hello = 0; hello < 100; ++hello) {
    flipper.say(hello % 2 == 0 ? old_hello : newer_hello);
  }
  ASSERT_THAT(events.payloads(kStatusEvent), SizeIs(1));
  EXPECT_EQ(events.payloads(kStatusEvent).back()["appVersion"], "0.9");
  clock.advance(999ms);
  flipper.say("PING");
  EXPECT_THAT(events.payloads(kStatusEvent), SizeIs(1));
  // The latest, once the second is over, and nothing more while nothing is held back.
  clock.advance(1ms);
  flipper.say("PING");
  EXPECT_EQ(events.payloads(kStatusEvent).back(), status());
  EXPECT_EQ(status()["appVersion"], "9.0");
  clock.advance(1s);
  flipper.say("PING");
  EXPECT_THAT(events.payloads(kStatusEvent), SizeIs(2));

  // Within the second after a stranger's, the phone's own are told at once.
  flipper.say(old_hello);
  CompanionApp& phone = paired_phone();
  EXPECT_EQ(events.payloads(kStatusEvent).back()["phase"], "connected");
  phone.say(newer_hello);
  EXPECT_EQ(events.payloads(kStatusEvent).back(), status());
  EXPECT_EQ(status()["negotiation"], "desktopOutdated");
}

TEST_F(Handshake, NothingThatAStrangerSaysDisturbsTheConnectedPhone) {
  paired_phone().describe_itself();
  const Json before = status();
  const size_t events_before = events.all().size();

  CompanionApp& intruder = stranger({.device_key = "phone-1", .secret = "guess"});
  intruder.describe_itself();
  const std::string deep = std::string(4000, '[') + std::string(4000, ']');
  for (const std::string& line : std::vector<std::string>{
           "", "\xFF\xFE", "PING", "PING guess", "DSDIRTY - x", "LOG - hello", "CAL s 1 ERROR x",
           "ACK s 0", "CDIAG - {}", "CURSOR_CONTEXT_READY 1 1 0", "DEV - " + deep,
           "MUDISCOVER/1 " + deep, "ROT - 90\n[VUZoz] [PC] forged",
           "HELLO" + std::string(9000, ' ')}) {
    intruder.say(line);
  }
  EXPECT_THAT(intruder.take_lines(), IsEmpty());
  intruder.say("HELLO");
  intruder.say("HELLO - " + deep);
  EXPECT_EQ(json(intruder.next_line("HI "))["verdict"], "appOutdated");
  EXPECT_EQ(json(intruder.next_line("HI "))["verdict"], "appOutdated");
  EXPECT_EQ(intruder.hello()["verdict"], "revoked");

  EXPECT_EQ(status(), before);
  EXPECT_EQ(events.all().size(), events_before);
  EXPECT_THAT(log(),
              HasSubstr("ROT ignored from lan(192.168.1.20:5001): 90\\n[VUZoz] [PC] forged\n"));
}

TEST_F(Handshake, APingWithALiveKeyMakesOnlyTheFirstSenderAProvisionalPeer) {
  const std::string code = must(state.start_pairing()).manual_code;
  CompanionApp& first = stranger();
  CompanionApp& second = stranger();
  for (const std::string& line : {"PING " + code, std::string("PING")}) {
    first.say(line);
    second.say(line);
  }
  EXPECT_THAT(first.take_lines(), ElementsAre("OK", "OK"));
  EXPECT_THAT(second.take_lines(), ElementsAre("OK"));
  EXPECT_EQ(status()["name"], "Phone");
  EXPECT_THAT(events.all(), IsEmpty());
}

TEST_F(Handshake, AHelloThatRacesAnUnpairNeverUndoesIt) {
  for (int round = 0; round < 20; ++round) {
    CompanionApp& phone = paired_phone();
    std::atomic<bool> started = false;
    Thread hello = must(Thread::start("hello", [&] {
      started = true;
      phone.say_hello();
    }));
    while (!started) {
      std::this_thread::yield();
    }
    must(link.unpair());
    hello.join();
    ASSERT_FALSE(link.trust.load());
    ASSERT_EQ(status()["phase"], "offline");
  }
}

TEST_F(Handshake, APairingThatCannotBeStoredStillAdmitsThePhoneAndSaysSo) {
  const CapturedLog captured("warn");
  must(create_folders(app_data() / "cursor-link-trust.json" / "in-the-way"));
  paired_phone();
  EXPECT_EQ(status()["phase"], "connected");
  EXPECT_THAT(captured.text(), HasSubstr("trusted phone save failed, it must pair again next time: "
                                         "cursor_link_trust_write: "));
}

TEST_F(Handshake, AnUnpairThatCannotBeStoredLeavesTheConnection) {
  paired_phone();
  must(remove_file(app_data() / "cursor-link-trust.json"));
  must(create_folders(app_data() / "cursor-link-trust.json" / "in-the-way"));
  EXPECT_THAT(error_of(link.unpair()), testing::StartsWith("cursor_link_trust_write: "));
  EXPECT_EQ(status()["phase"], "connected");
}

TEST_F(Liveness, OtherTrafficDoesNotKeepASilentPhoneConnected) {
  hid.start("player", {});
  CompanionApp& phone = paired_phone();
  phone.describe_itself();
  clock.advance(5s);
  phone.say("PING");
  clock.advance(6s);
  stranger().say("MUDISCOVER/1 {}");
  EXPECT_EQ(status()["phase"], "connected");

  clock.advance(1ms);
  stranger().say("MUDISCOVER/1 {}");
  EXPECT_EQ(events.payloads(kStatusEvent).back().dump(),
            R"({"phase":"offline","switchReason":"lanLost"})");
  EXPECT_THAT(log(), HasSubstr("[VUZoz] [PC] peer timeout — calibration aborted\n"));
  EXPECT_FALSE(link.record()->phone.display);
  EXPECT_TRUE(hid.is_running()) << "only a raw test's HID session ends with the link";
}

TEST_F(Discovery, IsAnsweredWithAProofOnlyForThePairedPhone) {
  const std::string id = link.trust.desktop_instance_id().value();
  CompanionApp& asker = stranger();
  const auto ask = [&](const std::string& desktop, const std::string& nonce) {
    asker.say("  MUDISCOVER/1 " + Json::object({{"desktopId", desktop}, {"nonce", nonce}}).dump());
    return asker.take_lines();
  };
  EXPECT_THAT(ask(id, "n"), IsEmpty());

  const std::string secret = paired_phone().secret();
  const std::string proof = to_hex(hmac_sha256(bytes_of(secret), bytes_of(id + "|8422|8421|n")));
  EXPECT_THAT(ask(id, "n"), ElementsAre(fmt::format(
                                R"(MUHERE/1 {{"cursorPort":8422,"desktopId":"{}","nonce":"n",)"
                                R"("proof":"{}","uploadPort":8421}})",
                                id, proof)));
  EXPECT_THAT(ask(id, std::string(256, 'n')), SizeIs(1));
  EXPECT_THAT(ask(id, std::string(257, 'n')), IsEmpty());
  EXPECT_THAT(ask(id, ""), IsEmpty());
  EXPECT_THAT(ask(to_upper_ascii(id), "n"), IsEmpty());
  state.set_upload_port(std::nullopt);
  EXPECT_THAT(ask(id, "n"), IsEmpty());
  state.set_upload_port(8421);
  bridge_phone();
  EXPECT_THAT(ask(id, "n"), IsEmpty());
}

TEST_F(Identity, TheDesktopIdIsReplacedOnlyWhenItIsNoUuid) {
  must(create_folders(app_data()));
  const std::string uuid = "67E55044-10B1-426F-9247-BB680E5FE0C8";
  for (const std::string& kept :
       {uuid, "{" + uuid + "}", "urn:uuid:" + uuid, std::string(32, 'a')}) {
    must(write_file(app_data() / "desktop-instance-id", kept + "\r\n"));
    EXPECT_EQ(link.trust.desktop_instance_id(), kept);
  }
  must(write_file(app_data() / "desktop-instance-id", "word"));
  const std::string made = link.trust.desktop_instance_id().value();
  EXPECT_THAT(made, SizeIs(36));
  EXPECT_EQ(must(read_file(app_data() / "desktop-instance-id")), made);
}

TEST(LinkSocket, GivesWayWhenItsPortIsTaken) {
  const UdpSocket other = must(UdpSocket::bind({kLoopbackAddress, 0}));
  LinkSocket socket;
  EXPECT_THAT(must(socket.bind({kLoopbackAddress, other.port()})),
              Not(testing::AnyOf(0, other.port())));
}

}  // namespace
}  // namespace murel::test
