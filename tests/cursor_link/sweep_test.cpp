#include "base/text.h"
#include "tests/cursor_link/sweep_fixture.h"

namespace murel::test {
namespace {

using testing::HasSubstr;

std::vector<Json> artifact_of(const Json& done) {
  return read_json_lines(path_from_text(done["artifactPath"].text()));
}

// "session ready geom 29×point …"
std::string outline_of(const Json& done) {
  std::vector<std::string> parts;
  int points = 0;
  for (const Json& record : artifact_of(done)) {
    if (record["t"] == "point") {
      ++points;
      continue;
    }
    if (points > 0) {
      parts.push_back(fmt::format("{}×point", std::exchange(points, 0)));
    }
    parts.emplace_back(record["t"].text());
  }
  return join(parts, " ");
}

Json end_record_of(const Json& done) { return artifact_of(done).rbegin()[1]; }

TEST_F(Sweep, ASoundPhoneIsFoundCorrectAndTheEvidenceIsKept) {
  begin();
  const Instant start = clock.now();
  const Json done = sweep();
  EXPECT_EQ(clock.now() - start, 87 * (35ms + 250ms));
  EXPECT_EQ(done["verdict"]["session"], "identity");
  EXPECT_EQ(done["verdict"]["technicalDetails"],
            "landscape: identity (matched=29/29 landed=29)\n"
            "portrait: identity (matched=29/29 landed=29)\n"
            "reverseLandscape: identity (matched=29/29 landed=29)");
  EXPECT_EQ(done["priority"], Json::array({done["artifactPath"], done["logPath"]}));
  EXPECT_THAT(done["reportText"].text(),
              HasSubstr("\nportrait #1 emit=(52.1,52.1) logical=(17072,17072) actual={\"rawX\":"));
  EXPECT_EQ(outline_of(done),
            "session ready geom 29×point ready geom 29×point ready geom 29×point "
            "sessionEnd verdict");
  const std::string file = must(read_file(path_from_text(done["artifactPath"].text())));
  EXPECT_EQ(
      split(file, '\n').at(3),
      R"({"t":"point","schemaVersion":1,"geometryModelVersion":"closed-form-v2","verdictAlgoVersion":2,)"
      R"("dir":"portrait","attempt":0,"index":0,"emit":{"xPct":50.0,"yPct":50.0,"xLogical":16384,)"
      R"("yLogical":16384,"reportDown":[1,0,0,64,0,0,0,64,0,0,1],"epoch":2,"captureDisplayId":0,)"
      R"("readySeq":1,"pointIndex":0,"atMs":0},"land":{"rawX":540.02,"rawY":1200.04,"x":540.02,)"
      R"("y":1200.04,"actionMasked":0,"deviceId":7,"source":4098,"toolType":1,"pointerCount":1,)"
      R"("eventTimeMs":900,"downTimeMs":880,"late":false,"atMs":35},"derive":{"expectation":)"
      R"({"expect":"expectHit","x":540.0,"y":1200.0,"box_rect":{"x":0.0,"y":0.0,"w":1080.0,)"
      R"("h":2400.0}},"errXPx":0.01999999999998181,"errYPx":0.03999999999996362,"ok":true}})");

  const std::vector<Json> progress = events.payloads("murel://mapping-self-test-progress");
  ASSERT_EQ(progress.size(), 3U * (1 + 29 + 1));
  EXPECT_EQ(progress[32].dump(),
            fmt::format(R"({{"sweepId":{},"phase":"scanning","direction":"landscape",)"
                        R"("directionIndex":2,"directionTotal":3,"pointIndex":1,"pointTotal":29,)"
                        R"("overallCompleted":29,"overallTotal":87}})",
                        done["sweepId"].dump()));
}

TEST_F(Sweep, NamesHowAPhoneDistortsItsTouches) {
  using P = ScreenSpot;
  const std::pair<const char*, P (*)(P)> cases[] = {{"x_flipped",
                                                     [](P p) {
                                                       return P{1 - p.x, p.y};
                                                     }},
                                                    {"y_flipped",
                                                     [](P p) {
                                                       return P{p.x, 1 - p.y};
                                                     }},
                                                    {"axis_swapped",
                                                     [](P p) {
                                                       return P{p.y, p.x};
                                                     }},
                                                    {"rot90",
                                                     [](P p) {
                                                       return P{p.y, 1 - p.x};
                                                     }},
                                                    {"rot180",
                                                     [](P p) {
                                                       return P{1 - p.x, 1 - p.y};
                                                     }},
                                                    {"rot270",
                                                     [](P p) {
                                                       return P{1 - p.y, p.x};
                                                     }},
                                                    {"offset",
                                                     [](P p) {
                                                       return P{p.x + 0.05, p.y};
                                                     }},
                                                    {"letterbox_mismatch",
                                                     [](P p) {
                                                       return P{p.x, 0.1 + 0.8 * p.y};
                                                     }},
                                                    {"inconclusive",
                                                     [](P p) {
                                                       return P{p.x * p.x, p.y};
                                                     }},
                                                    // Too few land to tell.
                                                    {"inconclusive", [](P p) {
                                                       return P{p.x + 0.51, p.y};
                                                     }}};
  for (const auto& [name, distortion] : cases) {
    begin({.screen = {.distort = distortion}});
    const Json verdict = sweep()["verdict"];
    EXPECT_EQ(verdict["perDirection"]["portrait"]["verdict"], name);
    EXPECT_EQ(verdict["session"],
              name == std::string_view("inconclusive") ? "incomplete" : "problem");
  }
}

TEST_F(Sweep, TouchesOnAMonitorsBlackBarsAreExpectedToMiss) {
  begin({.screen = {.mirrored_to_monitor = true}});
  const Json verdict = sweep()["verdict"];
  EXPECT_EQ(verdict["session"], "identity");
  EXPECT_EQ(
      verdict["perDirection"]["portrait"].dump(),
      R"({"verdict":"identity","flags":[],"total":29,"observed":29,"landed":15,"matched":29})");

  const auto onto_edge = [](ScreenSpot p) {
    return ScreenSpot{std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
  };
  begin({.screen = {.mirrored_to_monitor = true, .distort = onto_edge}});
  EXPECT_EQ(sweep()["verdict"]["perDirection"]["landscape"]["verdict"], "bar_hit");
}

TEST_F(Sweep, MovesToTheOtherDisplayWhenNothingLands) {
  begin({.screen = {.mirrored_to_monitor = true}, .touched_display = PhoneScreen::kMonitorId});
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "identity");
  EXPECT_EQ(done["verdict"]["perDirection"]["portrait"]["total"], 9);
  EXPECT_EQ(outline_of(done),
            "session ready geom 29×point relaunch ready geom 9×point "
            "ready geom 29×point ready geom 29×point sessionEnd verdict");
  const std::vector<Json> records = artifact_of(done);
  EXPECT_EQ(records.at(32)["toDisplayId"], 2);
  EXPECT_EQ(records.at(35)["emit"]["pointIndex"], 0);
  EXPECT_EQ(records.at(44)["ready"]["requestedDisplayId"], 2);
  EXPECT_EQ(events.payloads("murel://mapping-self-test-progress").back()["overallCompleted"], 96);
}

TEST_F(Sweep, GivesUpWhereNothingLandsOnAnyDisplay) {
  const PhoneScreen monitor{.mirrored_to_monitor = true};
  const std::pair<PhoneTraits, const char*> cases[] = {
      {{.touched_display = 9}, "session ready geom 29×point sessionEnd verdict"},
      {{.screen = monitor, .touched_display = 9, .legacy = true},
       "session ready 29×point sessionEnd verdict"},
      {{.screen = monitor, .touched_display = 9},
       "session ready geom 29×point relaunch ready geom 9×point sessionEnd verdict"}};
  for (const auto& [traits, outline] : cases) {
    begin(traits);
    const Json done = sweep();
    EXPECT_EQ(done["verdict"]["session"], "route_unavailable");
    EXPECT_EQ(done["verdict"]["perDirection"]["portrait"]["verdict"], "no_landings");
    EXPECT_EQ(outline_of(done), outline);
  }
}

TEST_F(Sweep, AnOldAppThatDoesNotTurnProvesTooLittle) {
  begin({.rotates = false, .legacy = true});
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "incomplete");
  EXPECT_THAT(
      done["verdict"]["technicalDetails"].text(),
      testing::StartsWith("landscape: inconclusive (matched=0/0 landed=29) "
                          "flags=legacy_app,geom_probe_unavailable,rotation_force_failed\n"));
  EXPECT_EQ(end_record_of(done)["degraded"], Json::array({"geom_probe_unavailable", "legacy_app"}));
}

TEST_F(Sweep, APhonesErrorEndsItWithTheClosingRecords) {
  begin({.failing_orientation = "landscape"});
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "capture_error");
  EXPECT_EQ(end_record_of(done)["terminalError"],
            "rotation_denied:by the system raw=rotation_denied by the system");
  EXPECT_EQ(outline_of(done), "session ready geom 29×point sessionEnd verdict");
}

TEST_F(Sweep, ACancelKeepsThePointsSoFarAndBlamesNoRoute) {
  begin({.touched_display = 9});
  std::atomic<bool> tapped = false;
  std::atomic<bool> cancelled = false;
  on_tap = [&](int number) {
    if (number == 3) {
      tapped = true;
      EXPECT_TRUE(eventually([&] { return cancelled.load(); }));
    }
  };
  const std::string id = must(state.self_test.start_sweep());
  EXPECT_TRUE(eventually([&] { return tapped.load(); }));
  EXPECT_EQ(state.open_files().size(), 2U);
  EXPECT_EQ(error_of(state.self_test.start_sweep()), "sweep_already_running");
  EXPECT_EQ(error_of(state.self_test.cancel_sweep("other")), "sweep_id_mismatch");
  EXPECT_TRUE(state.self_test.cancel_sweep(id));
  cancelled = true;

  const Json done = await_done();
  EXPECT_EQ(done["verdict"]["session"], "incomplete");
  EXPECT_EQ(outline_of(done), "session ready 3×point sessionEnd verdict");
  EXPECT_TRUE(state.self_test.cancel_sweep("other"));
}

TEST_F(Sweep, EndingTheRawTestUnderAFingerLiftsItAndCancelsTheSweep) {
  begin();
  Result<> ended = fail("not yet");
  Thread page;
  on_tap = [&](int /*number*/) {
    page = must(Thread::start("page", [&] { ended = state.raw_test.end(); }));
    while (!phone->next_line("CAL ").ends_with("END raw_test_closed")) {
    }
  };
  EXPECT_EQ(sweep()["verdict"]["session"], "incomplete");
  page.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(taps, 1);
}

TEST_F(Sweep, ALinkThatIsLostUnderAFingerStillLiftsIt) {
  begin();
  Thread receiver;
  on_tap = [&](int number) {
    if (number == 5) {
      phone->set_silent(true);
      clock.advance(7s);
      receiver = must(Thread::start("receiver", [&] { link.check_path_timeouts(); }));
      EXPECT_TRUE(eventually([&] { return !link.record()->peer; }));
    }
  };
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "capture_error");
  EXPECT_EQ(outline_of(done), "session ready sessionEnd verdict");
}

TEST_F(Sweep, ASecondLandingIsNotTakenForTheNextPoints) {
  begin();
  const std::string id = state.raw_test.status().session_id.value();
  on_tap = [&](int number) {
    if (number == 1) {
      phone->say("CAL " + id + " 9000 RAW_TEST_HIT portrait 0 1 1 1 1 5 5 5 5 0 0");
    }
  };
  EXPECT_EQ(sweep()["verdict"]["session"], "identity");
  EXPECT_THAT(log(), HasSubstr("raw self-test orphan DOWN ignored"));
}

TEST_F(Sweep, ProbesNothingOnceTheTimeIsUsedUp) {
  begin();
  clock.advance(90s);
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "incomplete");
  EXPECT_EQ(outline_of(done), "session sessionEnd verdict");
}

TEST_F(Sweep, WithoutAPlaceForItsArtifactItStillEndsTheTest) {
  must(create_folders(app_data()));
  must(write_file(app_data() / "mirror-raw-test-logs", "in the way"));
  begin();
  const Json done = sweep();
  EXPECT_EQ(done["verdict"]["session"], "incomplete");
  EXPECT_THAT(done["reportText"].text(), testing::StartsWith("artifact_dir_failed: "));
  EXPECT_EQ(done["priority"], Json::array());
}

}  // namespace
}  // namespace murel::test
