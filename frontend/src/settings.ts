// The player's last choices. A web view may have no storage; they are then simply forgotten.

type Setting = "language" | "orientation" | "phone" | "port";

export function recall(name: Setting): string | null {
  try {
    return localStorage.getItem(name);
  } catch {
    return null;
  }
}

export function remember(name: Setting, value: string): void {
  try {
    localStorage.setItem(name, value);
  } catch {
    return;
  }
}
