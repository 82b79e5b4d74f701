// A key held in another window and let go here must press nothing here: Windows gives the key-up,
// and the auto-repeats before it, to whichever window has the focus once the holder lost it.
// Only a key whose first press this page saw may act.

/** Stops, in the capture phase, every auto-repeat and key-up of a key this page did not see go down. */
export function ignoreKeysBegunElsewhere(): void {
  const down = new Set<string>();
  const drop = (event: KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
  };
  addEventListener(
    "keydown",
    (event) => {
      if (!event.repeat) {
        down.add(event.code);
      } else if (!down.has(event.code)) {
        drop(event);
      }
    },
    true,
  );
  addEventListener(
    "keyup",
    (event) => {
      if (!down.delete(event.code)) {
        drop(event);
      }
    },
    true,
  );
  addEventListener("blur", () => down.clear());
}
