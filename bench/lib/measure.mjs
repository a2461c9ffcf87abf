// What the benchmarks that drive the real program share: the frame probe (keys through XTest,
// strips read off the screen), the CPU of a process tree, the program's windows, percentiles.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { processTree, root, sleep } from "../../e2e/lib/program.mjs";

export const build = process.env.VANTOR_BUILD_DIR ?? join(root, "build");
export const probeTool = join(build, "bench", "outputs", "frame_probe");

/**
 * Runs the probe: focuses the window titled `focus`, presses `key`, reads the `regions` for `ms`.
 * Answers { key (us on the probe's clock), keyWall (ms since 1970), seen: {region: [[us, code], ...]} }.
 */
export function probe(display, { key, focus, ms }, regions = []) {
  const args = [...(focus ? ["--focus", focus] : []), ...(key ? ["--key", key] : []), "--ms", String(ms), ...regions];
  const out = execFileSync(probeTool, args, { env: { ...process.env, DISPLAY: display }, timeout: ms + 10000 }).toString();
  const result = { key: 0, keyWall: 0, seen: {} };
  for (const line of out.trim().split("\n")) {
    const [name, a, b] = line.split(" ");
    if (name === "key") {
      result.key = Number(a);
      result.keyWall = Number(b);
    } else if (name !== "samples") (result.seen[name] ??= []).push([Number(a), Number(b)]);
  }
  return result;
}

/** CPU time (s) of `rootPid`'s process tree, by pid. */
function treeTimes(rootPid) {
  return new Map([...processTree(rootPid)].map(([pid, fields]) => [pid, (Number(fields[11]) + Number(fields[12])) / 100]));
}

/** Per cent of one core used by the tree over `ms`; with `detail`, printed per process too. */
export async function cpu(rootPid, ms, detail = false) {
  const before = treeTimes(rootPid);
  const start = Date.now();
  await sleep(ms);
  const after = treeTimes(rootPid);
  const seconds = (Date.now() - start) / 1000;
  let used = 0;
  for (const [pid, t] of after) {
    const share = (100 * (t - (before.get(pid) ?? 0))) / seconds;
    used += share;
    if (detail && share >= 1) {
      let command = "";
      try {
        command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, 2).join(" ").slice(0, 80);
      } catch {
        // gone
      }
      console.log(`  ${share.toFixed(1).padStart(6)} %  ${pid} ${command}`);
    }
  }
  return used;
}

/** The first top-level window whose title passes `test`, with its screen box. */
export function xWindow(display, test) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display } }).toString();
  const re = /^\s*0x[0-9a-f]+ "([^"]*)": \([^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/gm;
  for (const m of tree.matchAll(re)) if (test(m[1])) return { title: m[1], width: +m[2], height: +m[3], x: +m[4], y: +m[5] };
  return null;
}
export const operatorWindow = (display) => xWindow(display, (t) => t.startsWith("Vantor") && !t.includes("Output"));

export function percentile(values, p) {
  const v = values.filter((x) => Number.isFinite(x)).sort((x, y) => x - y);
  return v.length ? v[Math.min(v.length - 1, Math.floor((p / 100) * v.length))] : NaN;
}
/** Percentiles of the finite values; `missed` counts the others (nothing seen in time). */
export const summary = (values) => ({
  p50: percentile(values, 50),
  p95: percentile(values, 95),
  max: percentile(values, 100),
  n: values.filter(Number.isFinite).length,
  missed: values.filter((v) => !Number.isFinite(v)).length,
});
export const fmt = (s) =>
  (s.n ? `p50 ${s.p50.toFixed(0)} ms, p95 ${s.p95.toFixed(0)} ms, max ${s.max.toFixed(0)} ms (n ${s.n})` : "nothing seen") +
  (s.missed ? `, ${s.missed} not seen within the window` : "");
export const verdict = (ok) => (ok ? "met" : "NOT met");
export const loadNote = () => {
  const l = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
  return `load average ${l}`;
};
