// An element is given its source looping, so that WebKitGTK streams it, and loops no longer once
// its first frame is loaded or it is told to play, so that it plays on time and ends at its end.
import { describe, expect, it } from "vitest";
import { setStreamedSource } from "../../src/shared/streamedSource";

/** An element that records whether it looped when each source was given. */
class Element extends EventTarget {
  loop = false;
  loopedAtSource: boolean[] = [];
  private source = "";
  get src() {
    return this.source;
  }
  set src(value: string) {
    this.loopedAtSource.push(this.loop);
    this.source = value;
  }
  fire(...types: string[]) {
    for (const type of types) this.dispatchEvent(new Event(type));
  }
}
const media = (el: Element) => el as unknown as HTMLMediaElement;

describe("a streamed source", () => {
  it.each(["loadeddata", "play"])("loops while it loads, and no longer from its first %s", (first) => {
    const el = new Element();
    setStreamedSource(media(el), "a.mp4");
    expect(el.loopedAtSource).toEqual([true]);
    el.fire("emptied", "loadstart", "durationchange", "loadedmetadata");
    expect(el.loop).toBe(true);
    el.fire(first);
    expect(el.loop).toBe(false);
  });

  it("loops again for each new source, after one that loaded and one that never did alike", () => {
    const el = new Element();
    setStreamedSource(media(el), "a.mp4");
    el.fire("loadeddata");
    setStreamedSource(media(el), "b.mp4");
    setStreamedSource(media(el), "c.mp4");
    expect(el.loopedAtSource).toEqual([true, true, true]);
    el.fire("loadeddata");
    expect(el.loop).toBe(false);
  });
});
