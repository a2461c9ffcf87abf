// The page-wide port and asset permissions start empty in each test: modules are loaded afresh.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeShell } from "../../../src/shared/fakeShell";
import { installShell } from "../model/fixtures";

let fake: FakeShell;
beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
  fake = installShell();
});
afterEach(() => vi.useRealTimers());

const NO_SERVER = "[mediaUrl] Media server unavailable — cannot create media URL";

describe("mediaUrl", () => {
  it("asks for the port 10 times, 200 ms apart, then fails; a later call asks again and keeps the port", async () => {
    const { mediaUrl } = await import("../../../src/operator/intake/mediaUrl");
    let port = 0;
    fake.handle("get_media_server_port", () => port);
    const first = mediaUrl("C:\\a.mp4");
    const failed = expect(first).rejects.toThrow(NO_SERVER);
    await vi.advanceTimersByTimeAsync(1_999);
    expect(fake.callsOf("get_media_server_port")).toHaveLength(10);
    await vi.advanceTimersByTimeAsync(1);
    await failed;

    port = 5000;
    await expect(mediaUrl("C:\\a.mp4")).resolves.toBe("http://127.0.0.1:5000/media?path=C%3A%5Ca.mp4&key=fake-media-key");
    port = 6000;
    await mediaUrl("C:\\b.mp4");
    expect(fake.callsOf("get_media_server_port")).toHaveLength(11);
  });

  it("stops asking at the first port above 0", async () => {
    const { mediaUrl } = await import("../../../src/operator/intake/mediaUrl");
    const answers = [0, 0, 7];
    fake.handle("get_media_server_port", () => answers.shift());
    const url = mediaUrl("/x");
    await vi.advanceTimersByTimeAsync(400);
    await expect(url).resolves.toBe("http://127.0.0.1:7/media?path=%2Fx&key=fake-media-key");
    expect(fake.callsOf("get_media_server_port")).toHaveLength(3);
  });

  it("fails with a refused port query as it came", async () => {
    const { mediaUrl } = await import("../../../src/operator/intake/mediaUrl");
    fake.handle("get_media_server_port", () => Promise.reject("bridge down"));
    await expect(mediaUrl("/x")).rejects.toBe("bridge down");
  });

  it.each([
    ["C:\\Media Files\\clip (1).mp4", "C%3A%5CMedia%20Files%5Cclip%20(1).mp4"],
    ["/home/é/a#b?c&d=e%f+g.mp3", "%2Fhome%2F%C3%A9%2Fa%23b%3Fc%26d%3De%25f%2Bg.mp3"],
    ["-_.!~*'()", "-_.!~*'()"],
  ])("encodes %s as a URI component, with the run's key after it", async (path, encoded) => {
    const { mediaUrl } = await import("../../../src/operator/intake/mediaUrl");
    fake.mediaKey = "k+y&=";
    await expect(mediaUrl(path)).resolves.toBe(`http://127.0.0.1:4242/media?path=${encoded}&key=k%2By%26%3D`);
  });
});

describe("allowOnce", () => {
  it("asks once per path, and again after a refusal", async () => {
    const { allowOnce } = await import("../../../src/operator/intake/allowOnce");
    let refuse = true;
    fake.handle("allow_asset_path", () => (refuse ? Promise.reject("Path traversal not allowed") : null));
    await expect(allowOnce("/a/../b")).rejects.toBe("Path traversal not allowed");
    refuse = false;
    await allowOnce("/a/../b");
    await allowOnce("/a/../b");
    await allowOnce("/c");
    expect(fake.callsOf("allow_asset_path").map((a) => a.path)).toEqual(["/a/../b", "/a/../b", "/c"]);
  });
});

describe("adding files without a media server", () => {
  const noServer = () => fake.handle("get_media_server_port", () => 0);

  it("IMPORT skips the file with a console error and adds the others", async () => {
    const { cuesForPaths } = await import("../../../src/operator/intake/importFiles");
    const answers = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9];
    fake.handle("get_media_server_port", () => answers.shift());
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const cues = cuesForPaths(["/a.mp4", "/b.mp4"], "skip");
    await vi.runAllTimersAsync();
    expect((await cues).map((c) => c.name)).toEqual(["b.mp4"]);
    expect(error).toHaveBeenCalledWith("[playlist] Skipping file (media server unavailable):", "/a.mp4", expect.any(Error));
  });

  it("OPEN adds nothing and fails", async () => {
    const { addMediaPaths } = await import("../../../src/operator/intake/importFiles");
    noServer();
    const setPlaylist = vi.fn();
    const added = addMediaPaths(["/a.mp4"], "all-or-nothing", { setPlaylist, setSelectedIndex: vi.fn(), markDirty: vi.fn() });
    const failed = expect(added).rejects.toThrow(NO_SERVER);
    await vi.runAllTimersAsync();
    await failed;
    expect(setPlaylist).not.toHaveBeenCalled();
  });

  it("a project load fails without changing anything", async () => {
    const { loadProject } = await import("../../../src/operator/model/loadProject");
    noServer();
    fake.files.set("/a.mp4", "");
    const apply = vi.fn();
    const loaded = loadProject({ version: 1, playlist: [{ name: "a.mp4", path: "/a.mp4" }] }, { askMissing: vi.fn(), apply });
    const failed = expect(loaded).rejects.toThrow(NO_SERVER);
    await vi.runAllTimersAsync();
    await failed;
    expect(apply).not.toHaveBeenCalled();
  });
});
