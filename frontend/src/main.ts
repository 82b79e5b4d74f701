// All three windows load this script, and each runs its own page.
import "./style.css";
import { windowLabel } from "./host";
import { ignoreKeysBegunElsewhere } from "./keys-begun-elsewhere";
import { startMainPage } from "./main/main-page";
import { startPlayPage } from "./play/play-page";
import { startProbePage } from "./probe/probe-page";

if (windowLabel === "mapping") {
  startPlayPage();
} else {
  // The play window keeps passing every key to the engine: its keys are the game's, not buttons'.
  ignoreKeysBegunElsewhere();
  if (windowLabel === "native-probe") {
    startProbePage();
  } else {
    startMainPage();
  }
}
