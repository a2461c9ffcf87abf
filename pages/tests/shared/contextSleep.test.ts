// The audio context sleeps while none of its elements plays and wakes as one plays.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SLEEP_AFTER_MS, sleepWhenSilent } from "../../src/shared/contextSleep";
import { FakeAudioContext } from "../output/fakeAudio";

/** An element as the context sees it: its flags and the events that go with them. */
class Element extends EventTarget {
  paused = true;
  ended = false;
  play() {
    this.paused = false;
    this.dispatchEvent(new Event("play"));
  }
  pause() {
    this.paused = true;
    this.dispatchEvent(new Event("pause"));
  }
  end() {
    this.paused = true;
    this.ended = true;
    this.dispatchEvent(new Event("pause"));
    this.dispatchEvent(new Event("ended"));
  }
  empty() {
    this.paused = true;
    this.dispatchEvent(new Event("emptied"));
  }
}
const media = (el: Element) => el as unknown as HTMLMediaElement;

let ctx: FakeAudioContext;
beforeEach(() => {
  vi.useFakeTimers();
  ctx = new FakeAudioContext();
});
afterEach(() => vi.useRealTimers());

describe("the audio context's sleep", () => {
  it("sleeps once a cue held ready has stood paused a while, and wakes as it plays", async () => {
    const held = new Element();
    sleepWhenSilent(ctx).watch(media(held));
    await vi.advanceTimersByTimeAsync(SLEEP_AFTER_MS - 1);
    expect(ctx.state).toBe("running");
    await vi.advanceTimersByTimeAsync(1);
    expect(ctx.state).toBe("suspended");

    held.play();
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.state).toBe("running");
    await vi.advanceTimersByTimeAsync(10 * SLEEP_AFTER_MS);
    expect(ctx.state).toBe("running");
  });

  it("runs on through a pause and resume, and while any of its elements plays", async () => {
    const [screen, standby] = [new Element(), new Element()];
    const sleep = sleepWhenSilent(ctx);
    screen.play();
    sleep.watch(media(screen));
    sleep.watch(media(standby));
    screen.pause();
    await vi.advanceTimersByTimeAsync(SLEEP_AFTER_MS / 2);
    screen.play();
    await vi.advanceTimersByTimeAsync(SLEEP_AFTER_MS);
    expect(ctx.state).toBe("running");

    // The element off screen is emptied while the other plays on.
    standby.empty();
    await vi.advanceTimersByTimeAsync(2 * SLEEP_AFTER_MS);
    expect(ctx.state).toBe("running");
  });

  it.each([
    ["ends", (el: Element) => el.end()],
    ["is emptied", (el: Element) => el.empty()],
    ["pauses", (el: Element) => el.pause()],
  ])("sleeps when the last element playing %s", async (_, stop) => {
    const [a, b] = [new Element(), new Element()];
    const sleep = sleepWhenSilent(ctx);
    sleep.watch(media(a));
    sleep.watch(media(b));
    a.play();
    b.play();
    a.pause();
    stop(b);
    await vi.advanceTimersByTimeAsync(SLEEP_AFTER_MS);
    expect(ctx.state).toBe("suspended");
  });
});
