import "./style.css";
import { invoke } from "./host";

async function start(): Promise<void> {
  document.body.textContent = `Murel ${await invoke<string>("app_version")}`;
  await invoke("plugin:window|show");
}

void start();
