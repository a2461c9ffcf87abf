// Work that waits for the screen: run once the frame that shows the latest change has been
// painted, so what the operator asked for is drawn first and the rest comes after it.

/** Runs `fn` once the next frame has been painted; answers the cancellation. */
export function afterNextPaint(fn: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(fn, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
