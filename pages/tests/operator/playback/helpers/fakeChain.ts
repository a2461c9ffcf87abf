// The operator chain's Web Audio stand-in: the shared fakes plus what the chain needs of a
// source node (disconnect), a settable clock, and the stages by name.
import { FakeAudioContext, FakeParam } from "../../../output/fakeAudio";

export class FakeSource {
  outputs: unknown[] = [];
  disconnected = 0;
  connect(node: unknown) {
    this.outputs.push(node);
  }
  disconnect() {
    this.disconnected++;
  }
}

export class FakeChainContext extends FakeAudioContext {
  sources: FakeSource[] = [];
  /** Makes createMediaElementSource throw, to provoke the element-volume fallback. */
  refuseSource = false;
  override createMediaElementSource(el: HTMLMediaElement) {
    if (this.refuseSource) throw new Error("no Web Audio");
    super.createMediaElementSource(el);
    const s = new FakeSource();
    this.sources.push(s);
    return s as never;
  }
  get chain(): { cue: FakeParam; fade: FakeParam; master: FakeParam } {
    const [cue, fade, master] = this.gains;
    return { cue: cue.gain, fade: fade.gain, master: master.gain };
  }
}

/** A context without setSinkId, as WebKitGTK offers it. */
export class FakeContextWithoutSink extends FakeChainContext {}
Object.defineProperty(FakeContextWithoutSink.prototype, "setSinkId", { value: undefined });
