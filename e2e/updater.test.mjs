// Self-update against a local HTTPS server: the real program (1.11.0) is offered a second build
// (1.12.0), both built here with a signing key made for the test; a valid package is installed
// and the restarted program is the new one, while every faulty offer leaves the installed program
// untouched. The two builds keep their folders (build-update-base, build-update), so a second run
// only checks them; the first run on a fresh machine builds the program twice.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import { cpus, tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay } from "./lib/display.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const baseBuild = join(root, "build-update-base");
const newBuild = join(root, "build-update");
const work = mkdtempSync(join(tmpdir(), "vantor-update-"));
const installDir = join(work, "installed");
const installed = join(installDir, "vantor");
// The program under test is the installed copy, which the update replaces.
process.env.VANTOR_PROGRAM = installed;
const { startProgram, sleep } = await import("./lib/program.mjs");

// ---- Signing keys and minisign texts ----

function loadOrMakeKey(file) {
  if (existsSync(file)) {
    const stored = JSON.parse(readFileSync(file, "utf8"));
    return { id: Buffer.from(stored.id, "hex"), privateKey: crypto.createPrivateKey(stored.pem) };
  }
  const { privateKey } = crypto.generateKeyPairSync("ed25519");
  const key = { id: crypto.randomBytes(8), privateKey };
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({ id: key.id.toString("hex"), pem: privateKey.export({ type: "pkcs8", format: "pem" }) }), {
    mode: 0o600,
  });
  return key;
}

function rawPublicKey(key) {
  return Buffer.from(crypto.createPublicKey(key.privateKey).export({ format: "jwk" }).x, "base64url");
}

/** Base64 of the two-line public key text, as the build setting takes it. */
function publicKeyBase64(key) {
  const shownId = Buffer.from(key.id).reverse().toString("hex").toUpperCase();
  const line = Buffer.concat([Buffer.from("Ed"), key.id, rawPublicKey(key)]).toString("base64");
  return Buffer.from(`untrusted comment: minisign public key: ${shownId}\n${line}\n`).toString("base64");
}

/** The minisign signature text of `bytes` (prehashed unless `legacy`). */
function signatureText(key, bytes, { legacy = false, trusted = "timestamp:1767225600\tfile:vantor.tar" } = {}) {
  const signed = legacy ? bytes : crypto.createHash("blake2b512").update(bytes).digest();
  const signature = crypto.sign(null, signed, key.privateKey);
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), key.privateKey);
  const line = Buffer.concat([Buffer.from(legacy ? "Ed" : "ED"), key.id, signature]).toString("base64");
  return `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trusted}\n${global.toString("base64")}\n`;
}

// ---- The package: a ustar archive holding the program ----

function ustar(files) {
  const blocks = [];
  for (const { name, data, mode } of files) {
    const header = Buffer.alloc(512);
    const octal = (at, width, value) => header.write(value.toString(8).padStart(width - 1, "0"), at, "ascii");
    header.write(name, 0, "utf8");
    octal(100, 8, mode);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, data.length);
    octal(136, 12, 0);
    header.write("0", 156, "ascii");
    header.write("ustar\u000000", 257, "latin1");
    header.fill(" ", 148, 156);
    let sum = 0;
    for (const b of header) sum += b;
    header.write(sum.toString(8).padStart(6, "0") + "\u0000 ", 148, "latin1");
    blocks.push(header, data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  blocks.push(Buffer.alloc(1024));
  return Buffer.concat(blocks);
}

// ---- Certificates, made with openssl ----

function makeCertificates(dir) {
  const run = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "pipe" });
  run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
    "-subj", "/CN=Vantor Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign");
  const server = (name, san) => {
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", `${name}.key`, "-out", `${name}.csr`, "-subj", `/CN=${name}`);
    writeFileSync(join(dir, `${name}.ext`), `subjectAltName=${san}\nextendedKeyUsage=serverAuth\n`);
    run("x509", "-req", "-in", `${name}.csr`, "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", `${name}.pem`,
      "-days", "2", "-extfile", `${name}.ext`);
    return { key: readFileSync(join(dir, `${name}.key`)), cert: readFileSync(join(dir, `${name}.pem`)) };
  };
  return { caFile: join(dir, "ca.pem"), good: server("loopback", "IP:127.0.0.1,DNS:localhost"), wrongHost: server("elsewhere", "DNS:elsewhere.invalid") };
}

// ---- Builds ----

function buildProgram(dir, version, pubkey) {
  execFileSync("cmake", ["-S", root, "-B", dir, "-DCMAKE_BUILD_TYPE=Release", `-DVANTOR_VERSION=${version}`,
    "-DVANTOR_UPDATE_HOST=updates.vantor.invalid", `-DVANTOR_UPDATE_PUBKEY=${pubkey}`], { stdio: "ignore" });
  execFileSync("cmake", ["--build", dir, "-j", String(cpus().length), "--target", "vantor"], { stdio: ["ignore", "ignore", "inherit"] });
  return join(dir, "vantor");
}

// ---- Servers ----

const listen = (server) => new Promise((res) => server.listen(0, "127.0.0.1", () => res(server.address().port)));
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

let display, bus, app, dataHome, certs, signer, otherKey, basePath, newProgram, pkg;
let goodServer, wrongHostServer, plainServer, goodPort, wrongHostPort, plainPort;
let manifest = null;
const requests = [];

function serveStatic(routes) {
  return (req, res) => {
    requests.push({ path: req.url, userAgent: req.headers["user-agent"] ?? "" });
    const route = routes[req.url];
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    route(req, res);
  };
}
const sendBytes = (bytes) => (req, res) => res.writeHead(200, { "content-length": bytes.length }).end(bytes);

function offer({ version = "1.12.0", url = `https://127.0.0.1:${goodPort}/pkg/vantor.tar`, signature = signatureText(signer, pkg) } = {}) {
  manifest = {
    version,
    notes: "Faster start.\n<b>Not bold</b> <img src=x onerror=alert(1)>",
    pub_date: "2026-12-01T10:00:00Z",
    platforms: { "linux-x86_64": { url, signature: Buffer.from(signature).toString("base64") } },
  };
}

const installedHash = () => sha256(readFileSync(installed));
const updatesFolder = () => join(dataHome, "com.zururezur.vantor", "updates");

before(async () => {
  signer = loadOrMakeKey(join(baseBuild, "update-test-key.json"));
  otherKey = loadOrMakeKey(join(work, "other-key.json"));
  const pubkey = publicKeyBase64(signer);
  basePath = buildProgram(baseBuild, "1.11.0", pubkey);
  newProgram = readFileSync(buildProgram(newBuild, "1.12.0", pubkey));
  pkg = ustar([{ name: "vantor", data: newProgram, mode: 0o755 }]);

  mkdirSync(installDir);
  copyFileSync(basePath, installed);
  certs = makeCertificates(work);
  const tampered = Buffer.from(pkg);
  tampered[tampered.length - 2048] ^= 0xff;
  goodServer = https.createServer(
    certs.good,
    serveStatic({
      "/update/latest.json": (req, res) => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(manifest)),
      "/pkg/vantor.tar": sendBytes(pkg),
      "/pkg/tampered.tar": sendBytes(tampered),
      "/pkg/other-key.tar": sendBytes(pkg),
      // Announces more than the cap of 256 MiB, then trickles.
      "/pkg/huge.tar": (req, res) => {
        res.writeHead(200, { "content-length": 300 * 1024 * 1024 });
        res.write(Buffer.alloc(65536));
        setTimeout(() => res.destroy(), 5000);
      },
      "/pkg/to-http.tar": (req, res) => res.writeHead(302, { location: `http://127.0.0.1:${plainPort}/pkg/vantor.tar` }).end(),
    }),
  );
  wrongHostServer = https.createServer(certs.wrongHost, serveStatic({ "/pkg/vantor.tar": sendBytes(pkg) }));
  plainServer = http.createServer(serveStatic({ "/pkg/vantor.tar": sendBytes(pkg) }));
  [goodPort, wrongHostPort, plainPort] = await Promise.all([listen(goodServer), listen(wrongHostServer), listen(plainServer)]);

  display = await startDisplay();
  // A session bus of our own, so the single-instance guard is in play when the program restarts.
  const out = execFileSync("dbus-launch", ["--sh-syntax"], { encoding: "utf8" });
  bus = { address: /DBUS_SESSION_BUS_ADDRESS='([^']+)'/.exec(out)[1], pid: Number(/DBUS_SESSION_BUS_PID=(\d+)/.exec(out)[1]) };
  dataHome = join(work, "data");
  // The first offer's package is damaged: the dialog shows, and installing it fails.
  offer({ url: `https://127.0.0.1:${goodPort}/pkg/tampered.tar` });
  app = await startProgram({
    display: display.display,
    dataHome,
    env: {
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      VANTOR_UPDATE_ENDPOINT: `https://127.0.0.1:${goodPort}/update/latest.json`,
      VANTOR_UPDATE_CA_FILE: certs.caFile,
    },
  });
}, { timeout: 900000 });

after(async () => {
  await app?.close();
  display?.stop();
  if (bus) process.kill(bus.pid, "SIGKILL");
  for (const server of [goodServer, wrongHostServer, plainServer]) server?.close();
  rmSync(work, { recursive: true, force: true });
});

test("a newer release is offered with its notes as text; a package that fails its check ends in the error state", { timeout: 60000 }, async () => {
  const before = installedHash();
  const shown = await app.waitFor(() => {
    const box = document.querySelector(".dialog-box.update-dialog");
    return box && {
      title: box.querySelector("h3")?.textContent,
      text: box.querySelector("p")?.textContent,
      notes: box.querySelector(".update-notes")?.textContent,
      markup: !!box.querySelector(".update-notes b, .update-notes img"),
      buttons: [...box.querySelectorAll("button")].map((b) => b.textContent),
    };
  }, { timeoutMs: 20000 });
  assert.deepEqual(shown, {
    title: "Update available",
    text: "Vantor 1.12.0 is ready to install.",
    notes: "Faster start.\n<b>Not bold</b> <img src=x onerror=alert(1)>",
    markup: false,
    buttons: ["Update now", "Later"],
  });

  await app.execute(() => [...document.querySelectorAll(".update-dialog button")].find((b) => b.textContent === "Update now").click());
  const failed = await app.waitFor(() => {
    const box = document.querySelector(".update-dialog");
    return box?.textContent.includes("could not be installed") && [...box.querySelectorAll("button")].map((b) => b.textContent);
  }, { timeoutMs: 20000 });
  assert.deepEqual(failed, ["Retry", "Later"]);
  assert.equal(installedHash(), before);
});

test("faulty offers end in no offer or a failed install and leave the installed program untouched", { timeout: 120000 }, async () => {
  const before = installedHash();
  const other = (path) => `https://127.0.0.1:${goodPort}${path}`;
  // `finished`: the download completed before the check that refused it.
  const cases = [
    { name: "bad signature", offer: { url: other("/pkg/tampered.tar") }, error: /does not match its signature/, finished: true },
    { name: "another key", offer: { url: other("/pkg/other-key.tar"), signature: signatureText(otherKey, pkg) }, error: /another key/, finished: true },
    { name: "older version", offer: { version: "1.10.0" }, error: null },
    { name: "same version", offer: { version: "1.11.0" }, error: null },
    { name: "http package url", offer: { url: `http://127.0.0.1:${plainPort}/pkg/vantor.tar` }, error: /http/i, finished: false },
    { name: "redirect to http", offer: { url: other("/pkg/to-http.tar") }, error: /http/i, finished: false },
    { name: "wrong host in the certificate", offer: { url: `https://127.0.0.1:${wrongHostPort}/pkg/vantor.tar` }, error: /certificate|subject name/i, finished: false },
    { name: "oversized package", offer: { url: other("/pkg/huge.tar") }, error: /larger than/, finished: false },
  ];
  for (const c of cases) {
    offer(c.offer);
    const outcome = await app.executeAsync(async () => {
      const updater = window.__VANTOR__.updater;
      const found = await updater.check();
      if (!found) return { offered: null };
      const events = [];
      const error = await updater.downloadAndInstall((e) => events.push(e.event)).then(() => null, (e) => String(e));
      return { offered: found.version, current: found.currentVersion, error, events };
    });
    if (c.error === null) {
      assert.deepEqual(outcome, { offered: null }, c.name);
    } else {
      assert.equal(outcome.offered, "1.12.0", c.name);
      assert.equal(outcome.current, "1.11.0", c.name);
      assert.match(outcome.error ?? "installed", c.error, c.name);
      assert.equal(outcome.events.at(-1) === "Finished", c.finished, `${c.name}: ${outcome.events}`);
    }
    assert.equal(installedHash(), before, c.name);
    assert.deepEqual(readdirSync(updatesFolder()), [], `${c.name}: nothing left in the download folder`);
  }
  assert.equal(statSync(updatesFolder()).mode & 0o777, 0o700, "the download folder is private");
  assert.ok(!requests.some((r) => r.path === "/pkg/vantor.tar" && r.userAgent === ""), "every request came from the updater");
});

test("a valid package is installed and the restarted program is the new version", { timeout: 120000 }, async () => {
  offer();
  // The shell keeps the release of the last check; the dialog's Retry installs it.
  const found = await app.executeAsync(() => window.__VANTOR__.updater.check());
  assert.equal(found.version, "1.12.0");
  const checksBefore = requests.filter((r) => r.path === "/update/latest.json").length;
  await app.execute(() => [...document.querySelectorAll(".update-dialog button")].find((b) => b.textContent === "Retry").click());

  // The restarted program checks for updates at start, as 1.12.0.
  const deadline = Date.now() + 60000;
  while (!requests.slice(checksBefore).some((r) => r.path === "/update/latest.json" && r.userAgent === "Vantor/1.12.0")) {
    assert.ok(Date.now() < deadline, `no check from the new version: ${JSON.stringify(requests.slice(checksBefore))}`);
    await sleep(200);
  }
  assert.equal(installedHash(), sha256(newProgram));
  assert.equal(readFileSync(installed).length, newProgram.length);
  assert.deepEqual(readdirSync(installDir), ["vantor"]);
});
