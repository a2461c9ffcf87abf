// Web Audio stand-ins for jsdom: gain parameters record their automation, the context records
// which media element it wrapped and whether that element already had a source at that moment.
export type ParamCall = [method: string, ...args: unknown[]];

export class FakeParam {
  value: number;
  calls: ParamCall[] = [];
  /** Methods that throw, to provoke the ramp rule's fall-backs. */
  failing = new Set<string>();
  constructor(value = 1) {
    this.value = value;
  }
  private rec(method: string, args: unknown[]) {
    if (this.failing.has(method)) throw new Error(`${method} refused`);
    this.calls.push([method, ...args]);
  }
  setValueAtTime(v: number, t: number) {
    this.rec("set", [v, t]);
    this.value = v;
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.rec("linear", [v, t]);
    this.value = v;
  }
  setValueCurveAtTime(curve: Float32Array, t: number, d: number) {
    this.rec("curve", [Array.from(curve), t, d]);
    this.value = curve[curve.length - 1];
  }
  cancelScheduledValues(t: number) {
    this.rec("cancel", [t]);
  }
  cancelAndHoldAtTime(t: number) {
    this.rec("hold", [t]);
  }
  /** The last target that the automation moved to. */
  get target(): number {
    return this.value;
  }
}

class FakeNode {
  outputs: unknown[] = [];
  connect(node: unknown) {
    this.outputs.push(node);
    return node;
  }
}
export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
}
export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  samples: number[] = [];
  getFloatTimeDomainData(buf: Float32Array) {
    buf.fill(0);
    this.samples.forEach((v, i) => (buf[i] = v));
  }
}

export class FakeAudioContext {
  currentTime = 10;
  state: "running" | "suspended" = "running";
  destination = { kind: "destination" };
  gains: FakeGain[] = [];
  analyser: FakeAnalyser | null = null;
  /** The `src` attribute of the element when its source node was made. */
  srcAtConnect: string | null | undefined = undefined;
  sinkIds: string[] = [];
  sinkError: string | null = null;
  resumed = 0;

  createMediaElementSource(el: HTMLMediaElement) {
    this.srcAtConnect = el.getAttribute("src");
    return new FakeNode();
  }
  createGain() {
    const g = new FakeGain();
    this.gains.push(g);
    return g;
  }
  createAnalyser() {
    return (this.analyser = new FakeAnalyser());
  }
  async resume() {
    this.resumed++;
    this.state = "running";
  }
  async suspend() {
    this.state = "suspended";
  }
  async setSinkId(id: string) {
    if (this.sinkError) throw new Error(this.sinkError);
    this.sinkIds.push(id);
  }
  /** cueGain, fadeGain, routeGain, masterGain in chain order. */
  get stages() {
    const [cue, fade, route, master] = this.gains;
    return { cue: cue.gain, fade: fade.gain, route: route.gain, master: master.gain };
  }
}

export function asAudioContext(ctx: FakeAudioContext): AudioContext {
  return ctx as unknown as AudioContext;
}
