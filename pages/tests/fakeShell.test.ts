import { FakeShell } from "../src/shared/fakeShell";
import { getShell, setShell } from "../src/shared/shell";

describe("FakeShell", () => {
  it("answers handled commands and refuses others with the shell's text", async () => {
    const fake = new FakeShell();
    fake.handle("get_media_server_port", () => 4242);
    setShell(fake);
    await expect(getShell().invoke("get_media_server_port")).resolves.toBe(4242);
    await expect(getShell().invoke("foo")).rejects.toBe("Command foo not found");
    setShell(null);
  });
});
