// Builds the output page's script as one classic script (no module, no loader) into the page folder.
import { build } from "esbuild";

const outDir = process.env.VANTOR_PAGES_OUT ?? "dist";
await build({
  entryPoints: ["src/output/output.ts"],
  outfile: `${outDir}/output.js`,
  bundle: true,
  format: "iife",
  target: "es2022",
  legalComments: "none",
  charset: "utf8",
});
