// Draws the page icon and the three transport button images into public/ as RGBA PNGs.
// Run with `node scripts/make-images.mjs`; the PNGs are committed, so the build does not run it.
import { deflateSync } from "node:zlib";
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const outDir = fileURLToPath(new URL("../public/", import.meta.url));

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter method, no interlace
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0;
    rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Signed distances (negative inside), in pixels.
const sdCircle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r;
function sdRoundBox(x, y, cx, cy, hw, hh, r) {
  const qx = Math.abs(x - cx) - hw + r;
  const qy = Math.abs(y - cy) - hh + r;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
}
function sdTriangle(x, y, [ax, ay], [bx, by], [cx, cy]) {
  const edges = [
    [ax, ay, bx, by],
    [bx, by, cx, cy],
    [cx, cy, ax, ay],
  ];
  let d = Infinity;
  let positive = 0;
  let negative = 0;
  for (const [x0, y0, x1, y1] of edges) {
    const ex = x1 - x0, ey = y1 - y0;
    const wx = x - x0, wy = y - y0;
    const t = Math.max(0, Math.min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)));
    d = Math.min(d, Math.hypot(wx - ex * t, wy - ey * t));
    if (ex * wy - ey * wx < 0) negative++;
    else positive++;
  }
  return positive === 3 || negative === 3 ? -d : d; // inside: the same side of every edge
}
const cover = (d) => Math.max(0, Math.min(1, 0.5 - d));

/** Draws layers of {sd, alpha} with the shared horizontal gradient over the drawing's extent. */
function gradientImage(size, layers, x0, x1) {
  const from = [0x17, 0xaf, 0xe1];
  const to = [0x6e, 0x5a, 0xf0];
  const buf = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const px = x + 0.5, py = y + 0.5;
      let a = 0;
      for (const { sd, alpha } of layers) {
        const c = cover(sd(px, py)) * alpha;
        a = c + a * (1 - c / 255); // each later layer lies over the earlier ones
      }
      const t = Math.max(0, Math.min(1, (px - x0) / (x1 - x0)));
      const i = (y * size + x) * 4;
      for (let k = 0; k < 3; k++) buf[i + k] = Math.round(from[k] + (to[k] - from[k]) * t);
      buf[i + 3] = Math.round(a);
    }
  }
  return buf;
}

const S = 512;
const FULL = 255;
const DIM = 102;

const play = gradientImage(
  S,
  [
    { sd: (x, y) => sdCircle(x, y, 256, 256, 240), alpha: DIM },
    { sd: (x, y) => sdTriangle(x, y, [206, 162], [206, 350], [366, 256]) - 22, alpha: FULL },
  ],
  16,
  496,
);

const pause = gradientImage(
  S,
  [
    { sd: (x, y) => sdRoundBox(x, y, 181, 256, 50, 170, 34), alpha: FULL },
    { sd: (x, y) => sdRoundBox(x, y, 331, 256, 50, 170, 34), alpha: DIM },
  ],
  131,
  381,
);

// Two arrows chase each other along a stadium-shaped track around the pill: the track is cut
// at the top right and bottom left, each cut holding an arrowhead.
function arrows(x, y) {
  const track = Math.abs(sdRoundBox(x, y, 256, 256, 210, 130, 130)) - 16;
  const cutA = sdRoundBox(x, y, 330, 126, 40, 40, 0);
  const cutB = sdRoundBox(x, y, 182, 386, 40, 40, 0);
  const cut = Math.max(track, -Math.min(cutA, cutB));
  const headA = sdTriangle(x, y, [300, 76], [300, 176], [366, 126]) - 6;
  const headB = sdTriangle(x, y, [212, 336], [212, 436], [146, 386]) - 6;
  return Math.min(cut, headA, headB);
}
const loop = gradientImage(
  S,
  [
    { sd: arrows, alpha: DIM },
    { sd: (x, y) => sdRoundBox(x, y, 256, 256, 110, 56, 56), alpha: FULL },
  ],
  40,
  472,
);

// The page icon: a light-grey screen on its stand with the program's mark, a play sign.
function icon() {
  const n = 32;
  const buf = Buffer.alloc(n * n * 4);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const px = x + 0.5, py = y + 0.5;
      const screen = sdRoundBox(px, py, 16, 14, 14, 10, 3);
      const stand = Math.min(sdRoundBox(px, py, 16, 26, 2, 3, 0), sdRoundBox(px, py, 16, 29, 7, 1.5, 1.5));
      const mark = sdTriangle(px, py, [13, 9.5], [13, 18.5], [21, 14]) - 0.5;
      const body = cover(Math.min(screen, stand));
      const m = cover(mark) * cover(screen);
      const grey = [0xe2, 0xe4, 0xe8];
      const ink = [0x4a, 0x55, 0x68];
      const i = (y * n + x) * 4;
      for (let k = 0; k < 3; k++) buf[i + k] = Math.round(grey[k] + (ink[k] - grey[k]) * m);
      buf[i + 3] = Math.round(body * 255);
    }
  }
  return buf;
}

writeFileSync(outDir + "boutonplay.png", png(S, S, play));
writeFileSync(outDir + "boutonpause.png", png(S, S, pause));
writeFileSync(outDir + "loop.png", png(S, S, loop));
writeFileSync(outDir + "icon.png", png(32, 32, icon()));
