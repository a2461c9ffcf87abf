// Media URLs of local files, served by the loopback media server. The server's port is asked
// of the core until it answers above 0, then kept for the page's life. Each URL carries the run's
// media key, which the server wants with every request; URLs are made afresh from the file's path
// at every load, so none outlives the run whose key it holds.
import { getShell } from "../../shared/shell";

export const PORT_TRIES = 10;
export const PORT_RETRY_MS = 200;
export const NO_MEDIA_SERVER = "[mediaUrl] Media server unavailable — cannot create media URL";

let port = 0;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function mediaServerPort(): Promise<number> {
  for (let i = 0; i < PORT_TRIES && port <= 0; i++) {
    const answer = await getShell().invoke<number>("get_media_server_port");
    if (typeof answer === "number" && answer > 0) port = answer;
    else await sleep(PORT_RETRY_MS);
  }
  return port;
}

/** The media URL of an absolute path, with the run's key; fails when the media server gives no port (the next call asks again). */
export async function mediaUrl(path: string): Promise<string> {
  const p = port > 0 ? port : await mediaServerPort();
  if (p <= 0) throw new Error(NO_MEDIA_SERVER);
  return `http://127.0.0.1:${p}/media?path=${encodeURIComponent(path)}&key=${encodeURIComponent(getShell().mediaKey)}`;
}
