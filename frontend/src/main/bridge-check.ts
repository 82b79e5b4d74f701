// Before touches go to a bridge board, the board is asked whether it is there and can take them, so
// that the player hears what to do instead of playing to nobody.
import { Failure, portFailure } from "../failure";
import { invoke } from "../host";

interface BridgeProbe {
  status: "ready" | "hid_not_ready" | "no_handshake" | "proto_mismatch";
  fwProto: number | null;
  supportsAppLink: boolean;
}

/** Rejects with a Failure when the board on the port does not answer or its firmware is too old. */
export async function checkBridge(port: string): Promise<void> {
  let probe: BridgeProbe;
  try {
    probe = await invoke<BridgeProbe>("esp32_probe", { port });
  } catch (error) {
    throw await portFailure(error, port);
  }
  if (probe.status === "no_handshake") {
    throw { code: "bridge_no_answer", message: port } as Failure;
  }
  // Below the app link's level the board's firmware counts as too old everywhere else, too.
  if (probe.status === "proto_mismatch" || (probe.fwProto !== null && !probe.supportsAppLink)) {
    throw { code: "bridge_firmware_too_old", message: `${port}, protocol ${probe.fwProto}` } as Failure;
  }
}
