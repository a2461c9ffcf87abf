// The LED column of the mixer strip: 40 LEDs counted from the bottom, written directly by the
// level meter so that the Mixer does not render again at each refresh.
export const LED_COUNT = 40;

export function ledColour(index: number): "led-green" | "led-orange" | "led-red" {
  return index >= 37 ? "led-red" : index >= 30 ? "led-orange" : "led-green";
}

/** Lights the LEDs below `lit` (0-based from the bottom) and darkens the others. */
export function setLitLeds(track: HTMLElement, lit: number): void {
  track.querySelectorAll<HTMLElement>(".level-led").forEach((led) => {
    led.classList.toggle("on", Number(led.dataset.led) < lit);
  });
}
