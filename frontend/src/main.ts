// All three windows load this script, and each runs its own page.
import "./style.css";
import { windowLabel } from "./host";
import { startMainPage } from "./main/main-page";
import { startPlayPage } from "./play/play-page";
import { startProbePage } from "./probe/probe-page";

if (windowLabel === "mapping") {
  startPlayPage();
} else if (windowLabel === "native-probe") {
  startProbePage();
} else {
  startMainPage();
}
