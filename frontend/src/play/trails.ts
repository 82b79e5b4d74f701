// Draws the engine's fingers, each with a short tail, as the trail stream reports them.
import { html } from "../dom";
import { invoke } from "../host";

/** Slot, 1, and the point in percent. */
type Finger = [number, number, number, number];

interface Trail {
  points: { x: number; y: number; at: number }[];
  liftedAt: number | null;
}

const tailMs = 450;
const colour = "#ffffff";
/**
 * About a display's rate. A timer, not animation frames: Linux's web view keeps memory for each
 * animation frame that is asked for, and fingers that come and go ask for thousands a minute.
 */
const frameMs = 16;

export class Trails {
  readonly canvas = html("canvas");
  private readonly down = new Map<number, Trail>();
  private fading: Trail[] = [];
  private frameTimer: number | null = null;

  constructor() {
    // A hidden window draws nothing, and is drawn anew once it shows.
    document.addEventListener("visibilitychange", () => this.redraw());
  }

  /** `onLost` is called when the stream ends, or cannot be opened. */
  async connect(onLost: () => void): Promise<void> {
    const { url, token } = await invoke<{ url: string; token: string }>(
      "runtime_engine_trail_stream",
    );
    await invoke("runtime_engine_set_trails", { enabled: true });
    // The token in the handshake admits the page there, whatever other programs hold open. It is
    // still the first message too, as of every client of the stream.
    const socket = new WebSocket(url, ["murel.stream", `murel.token.${token}`]);
    socket.onopen = () => socket.send(token);
    socket.onmessage = ({ data }) => this.take(JSON.parse(data).fingers);
    socket.onclose = () => {
      this.take([]);
      onLost();
    };
  }

  redraw(): void {
    if (this.frameTimer === null && !document.hidden) {
      this.frameTimer = setTimeout(() => this.draw(), frameMs);
    }
  }

  private take(fingers: Finger[]): void {
    const now = performance.now();
    for (const [slot, trail] of this.down) {
      if (!fingers.some((finger) => finger[0] === slot)) {
        this.down.delete(slot);
        this.fading.push({ ...trail, liftedAt: now });
      }
    }
    for (const [slot, , x, y] of fingers) {
      const kept = this.down.get(slot)?.points.filter(({ at }) => now - at < tailMs) ?? [];
      this.down.set(slot, { points: [...kept, { x, y, at: now }], liftedAt: null });
    }
    // Also here: a window that is minimised draws nothing.
    this.fading = this.fading.filter(({ liftedAt }) => now - liftedAt! < tailMs);
    this.redraw();
  }

  private draw(): void {
    this.frameTimer = null;
    const { canvas } = this;
    const width = Math.round(canvas.clientWidth * devicePixelRatio);
    const height = Math.round(canvas.clientHeight * devicePixelRatio);
    if (canvas.width !== width || canvas.height !== height) {
      Object.assign(canvas, { width, height });
    }
    const context = canvas.getContext("2d")!;
    context.clearRect(0, 0, width, height);
    const now = performance.now();
    const trails = [...this.fading, ...this.down.values()];
    trails.forEach((trail) => this.drawTrail(context, trail, now));
    if (trails.some(({ points, liftedAt }) => now - (liftedAt ?? points[points.length - 1].at) < tailMs)) {
      this.redraw();
    }
  }

  private drawTrail(context: CanvasRenderingContext2D, trail: Trail, now: number): void {
    const { width, height } = this.canvas;
    const unit = Math.min(width, height) / 100;
    const strength = (since: number) => Math.max(1 - (now - since) / tailMs, 0);
    const points = trail.points.map(({ x, y, at }) => ({
      x: (x * width) / 100,
      y: (y * height) / 100,
      at,
    }));
    Object.assign(context, { strokeStyle: colour, fillStyle: colour, lineWidth: unit * 0.7 });
    points.slice(1).forEach((point, index) => {
      context.globalAlpha = strength(point.at) * 0.8;
      context.beginPath();
      context.moveTo(points[index].x, points[index].y);
      context.lineTo(point.x, point.y);
      context.stroke();
    });

    const tip = points[points.length - 1];
    const presence = trail.liftedAt === null ? 1 : strength(trail.liftedAt) * 0.6;
    context.beginPath();
    context.arc(tip.x, tip.y, unit * 4.6, 0, 2 * Math.PI);
    context.globalAlpha = presence * 0.3;
    context.fill();
    context.globalAlpha = presence;
    context.lineWidth = unit * 0.45;
    context.stroke();
  }
}
