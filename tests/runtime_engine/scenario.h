// Tables of scenarios on virtual time: mappings, a script for the Player, and the touches it gives.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/engine_player/player.h"
#include "tests/support/engine_player/profiles.h"

namespace murel::test {

struct Scenario {
  std::string_view behaviour;
  std::string mappings;
  std::string_view script;
  std::string_view touches;
};

inline void expect_scenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    Player player(profile_of(scenario.mappings));
    EXPECT_EQ(player.play(scenario.script).take_seen().touches, scenario.touches)
        << scenario.behaviour;
  }
}

// In each of these, `more` holds further fields, which replace those of the same name.
inline std::string mapping(std::string_view fields, std::string_view more) {
  return fmt::format("{{{}{}{}}},", fields, more.empty() ? "" : ",", more);
}

// On A, at 100,200.
inline std::string tap(std::string_view more = "") {
  return mapping("'mappingType':'Tap','shortcut':['A'],'position':[10,20]", more);
}

// On Q, at 500,500 with a radius of 100.
inline std::string aiming(std::string_view more = "") {
  return mapping(
      "'mappingType':'Aiming','shortcut':['Q'],'position':[50,50],'radius':10,'hasBoundary':true,"
      "'sensitivity':[1,1]",
      more);
}

// On V, at 800,200.
inline std::string free_look(std::string_view more = "") {
  return mapping("'mappingType':'FreeLook','shortcut':['V'],'position':[80,20],'sensitivity':[2,2]",
                 more);
}

// L steps through the levels and F fires: first 5 pixels ten times a second.
inline std::string recoil(std::string_view more = "") {
  return mapping(
      "'mappingType':'Recoil','shortcut':['L'],'fireShortcut':['F'],'levels':[5,8],"
      "'frequencies':[10,20],'enableShake':false",
      more);
}

// On S, from 100,500 to 400,500 in four points.
inline std::string swipe(std::string_view more = "") {
  return mapping(
      "'mappingType':'SimpleSwipe','shortcut':['S'],'start':[10,50],'end':[40,50],'duration':32",
      more);
}

// On M; R resets it.
inline std::string macro(std::string_view more) {
  return mapping("'mappingType':'Macro','shortcut':['M'],'resetShortcut':['R']", more);
}

}  // namespace murel::test
