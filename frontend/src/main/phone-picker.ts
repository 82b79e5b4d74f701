// The choice of the way to the phone: USB accessory mode, a bridge board's port, or none.
import { box, fill, html } from "../dom";
import { Failure, failureOf, portFailure, portOf } from "../failure";
import { invoke, listen, onWindows } from "../host";
import type { Session } from "../play-config";
import { recall, remember } from "../settings";
import { texts } from "../texts";
import { checkBridge } from "./bridge-check";
import { choice, titled } from "./choice";

interface UsbPhone {
  platformId: string;
  name: string;
  state: "ready" | "unactivated";
  rejected?: { reason: string };
}

interface DeviceSnapshot {
  phones: UsbPhone[];
}

interface SerialPort {
  port: string;
  vid: number | null;
}

type Way =
  | { kind: "none" }
  | { kind: "usb"; phone: UsbPhone }
  | { kind: "port"; port: string }
  | { kind: "typed" };

// What a bridge board's port is called on this system.
const examplePort = onWindows ? "COM3" : "/dev/ttyUSB0";

// As the player's choice is kept between runs: "none", "typed", "port:COM3" or "usb:" and a name.
function rememberedOf(way: Way): string {
  if (way.kind === "usb") {
    return `usb:${way.phone.name}`;
  }
  return way.kind === "port" ? `port:${way.port}` : way.kind;
}

/**
 * The choice that the player made last time. Before choices were kept, a port was kept only when
 * the player played on it, as typed.
 */
function recalledWay(typedPort: string): { way: Way; awaitedPhone: string | null } {
  const kept = recall("phone") ?? (typedPort ? "typed" : "none");
  const named = kept.slice(kept.indexOf(":") + 1);
  if (kept.startsWith("usb:")) {
    return { way: { kind: "none" }, awaitedPhone: named };
  }
  const way: Way = kept.startsWith("port:")
    ? { kind: "port", port: named }
    : { kind: kept === "typed" ? "typed" : "none" };
  return { way, awaitedPhone: null };
}

function keyOf(way: Way): string {
  return way.kind === "usb" ? way.phone.platformId : way.kind === "port" ? way.port : way.kind;
}

/** Answers the phone as it is afterwards: it comes back on the bus under another id. */
async function activate(phone: UsbPhone): Promise<UsbPhone> {
  const args = { platformId: phone.platformId };
  try {
    const accessory = await invoke<{ platform_id: string }>("activate_aoa", { args });
    return { ...phone, platformId: accessory.platform_id, state: "ready" };
  } catch (error) {
    throw failureOf(error, "activation_failed");
  }
}

export class PhonePicker {
  readonly element = box("choices");
  // Filled by itself, so that a device that comes or goes does not disturb the player's typing.
  private readonly found = box("choices");
  private phones: UsbPhone[] = [];
  private ports: string[] = [];
  private way: Way;
  // The USB phone that the player chose last time, taken again when it shows.
  private awaitedPhone: string | null = null;
  private readonly typedPort = html("input", {
    type: "text",
    id: "typed-port",
    spellcheck: false,
    value: recall("port") ?? "",
    // The field is inside the choice's row, where a click does not reach the radio button.
    onclick: () => this.way.kind !== "typed" && this.chooseTypedPort(),
    oninput: () => {
      remember("port", this.typedPort.value.trim());
      this.chooseTypedPort();
    },
  });

  /** `changed` hears each choice that the player makes. */
  constructor(private readonly changed: () => void) {
    const { way, awaitedPhone } = recalledWay(this.typedPort.value.trim());
    this.way = way;
    this.awaitedPhone = awaitedPhone;
  }

  get name(): string {
    return this.way.kind === "usb" ? this.way.phone.name : this.port ?? texts.noPhone;
  }

  /** The bridge board's port, when the way to the phone is one. */
  get bridgePort(): string | null {
    return this.port || null;
  }

  private get port(): string | null {
    const { way } = this;
    return way.kind === "port" ? way.port : way.kind === "typed" ? this.typedPort.value.trim() : null;
  }

  async watchDevices(): Promise<void> {
    listen<DeviceSnapshot>("murel://device", (snapshot) => void this.offer(snapshot));
    // Without USB there are still ports.
    await this.offer(await invoke<DeviceSnapshot>("device_snapshot").catch(() => ({ phones: [] })));
  }

  /**
   * Starts the HID session and answers its arguments, none when no phone is chosen, and what the
   * player should hear although the touches reach the phone.
   */
  async connect(): Promise<{ session: Session | null; notice: Failure | null }> {
    const { session, notice } = await this.prepareSession();
    if (session) {
      await invoke("hid_session_start", { args: session }).catch(async (error) => {
        throw await portFailure(error, portOf(session));
      });
    }
    return { session, notice };
  }

  render(): void {
    this.typedPort.placeholder = texts.portName(examplePort);
    const typed = this.row({ kind: "typed" }, html("b", {}, texts.otherPort), this.typedPort);
    fill(this.element, this.found, typed);
    this.renderFound();
  }

  private row(way: Way, ...content: HTMLElement[]): HTMLElement {
    const checked = keyOf(way) === keyOf(this.way);
    return choice("phone", keyOf(way), checked, () => this.choose(way), ...content);
  }

  private chooseTypedPort(): void {
    (document.getElementById("phone-typed") as HTMLInputElement).checked = true;
    this.choose({ kind: "typed" });
  }

  private choose(way: Way): void {
    this.way = way;
    this.awaitedPhone = null;
    remember("phone", rememberedOf(way));
    this.changed();
  }

  private renderFound(): void {
    const detailOf = (phone: UsbPhone) =>
      phone.state === "ready" ? texts.phoneReady : texts.phoneUnactivated;
    fill(
      this.found,
      this.row({ kind: "none" }, ...titled(texts.noPhone, texts.noPhoneDetail)),
      ...this.phones.map((phone) =>
        this.row({ kind: "usb", phone }, ...titled(phone.name, detailOf(phone))),
      ),
      this.phones.length === 0 && html("p", { className: "muted cable" }, texts.connectByCable),
      ...this.shownPorts().map((port) =>
        this.row({ kind: "port", port }, ...titled(texts.bridge, port)),
      ),
    );
  }

  /** The ports found, and the chosen one although it is gone: Play then says that it is. */
  private shownPorts(): string[] {
    const { way, ports } = this;
    return way.kind === "port" && !ports.includes(way.port) ? [...ports, way.port] : ports;
  }

  private async offer(snapshot: DeviceSnapshot): Promise<void> {
    this.phones = snapshot.phones.filter((phone) => !phone.rejected);
    const ports = await invoke<SerialPort[]>("hid_serial_ports_detail");
    this.ports = ports.filter(({ vid }) => vid !== null).map(({ port }) => port);
    // A choice that went away stays chosen: Play then says so, instead of playing to nobody.
    const { way } = this;
    if (way.kind === "usb" && this.phones.length === 1 && this.phones[0].name === way.phone.name) {
      this.way = { kind: "usb", phone: this.phones[0] };
    }
    const awaited = this.phones.find(({ name }) => name === this.awaitedPhone);
    if (awaited) {
      this.way = { kind: "usb", phone: awaited };
      this.awaitedPhone = null;
    }
    this.renderFound();
  }

  private async prepareSession(): Promise<{ session: Session | null; notice: Failure | null }> {
    const devices = ["touch"];
    const { way, port } = this;
    if (way.kind === "usb") {
      const phone = way.phone.state === "ready" ? way.phone : await activate(way.phone);
      this.way = { kind: "usb", phone };
      const session: Session = {
        deviceSelector: phone.platformId,
        devices,
        transport: { kind: "aoa" },
      };
      return { session, notice: null };
    }
    if (port === "") {
      throw { code: "port_missing" } as Failure;
    }
    if (!port) {
      return { session: null, notice: null };
    }
    const notice = await checkBridge(port);
    const session: Session = { deviceSelector: port, devices, transport: { kind: "serial", port } };
    return { session, notice };
  }
}
