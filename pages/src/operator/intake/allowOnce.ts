// The asset permission of each path, asked of the core once per path for the page's life. A
// refused path is not remembered, so its next use asks again.
import { getShell } from "../../shared/shell";

const allowed = new Set<string>();

/** `allow_asset_path` unless the path was already allowed; fails as the command fails. */
export async function allowOnce(path: string): Promise<void> {
  if (allowed.has(path)) return;
  await getShell().invoke("allow_asset_path", { path });
  allowed.add(path);
}

/** `allowOnce` whose failure the caller does not care about. */
export function allowQuietly(path: string): Promise<void> {
  return allowOnce(path).catch(() => {});
}
