// Before touches go to a bridge board, the board is asked whether it is there and can take them, so
// that the player hears what to do instead of playing to nobody.
import { Failure, portFailure } from "../failure";
import { invoke } from "../host";

interface BridgeProbe {
  status: "ready" | "hid_not_ready" | "no_handshake" | "proto_mismatch";
  fwProto: number | null;
  desktopOutdated: boolean;
  boardId: string | null;
  fwName: { mfr: string; prod: string } | null;
  fwVersion: string | null;
  supportsAppLink: boolean;
}

/**
 * Rejects with a Failure when the board on the port cannot take touches for the phone. Answers what
 * the player should still hear when it can: that its firmware is too old for the phone link through
 * it, which the touches do not need.
 */
export async function checkBridge(port: string): Promise<Failure | null> {
  let probe: BridgeProbe;
  try {
    probe = await invoke<BridgeProbe>("esp32_probe", { port });
  } catch (error) {
    throw await portFailure(error, port);
  }
  const refused = (code: string) => ({ code, message: port }) as Failure;
  const tooOld = {
    code: "bridge_firmware_too_old",
    message: `${port}, protocol ${probe.fwProto}`,
  } as Failure;
  if (probe.status === "no_handshake") {
    // Firmware from before the handshake still tells who it is.
    const known = [probe.boardId, probe.fwName, probe.fwVersion].some((told) => told != null);
    throw known ? tooOld : refused("bridge_no_answer");
  }
  if (probe.status === "proto_mismatch") {
    throw tooOld;
  }
  if (probe.desktopOutdated) {
    throw refused("bridge_desktop_outdated");
  }
  if (probe.status === "hid_not_ready") {
    throw refused("bridge_hid_not_ready");
  }
  const { message } = tooOld;
  return probe.supportsAppLink ? null : { code: "bridge_app_link_too_old", message };
}
