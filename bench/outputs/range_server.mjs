// The reference's loopback media server, in a process of its own: the benchmark blocks its own
// event loop while the frame probe runs, and a page that loads on the key must still be served.
// Answers ranges of one file (the whole window asked for, as WebKit needs); prints its port.
// Usage: node range_server.mjs FILE
import { createServer } from "node:http";
import { createReadStream, statSync } from "node:fs";

const file = process.argv[2];
const size = statSync(file).size;
const server = createServer((req, res) => {
  const m = /bytes=(\d+)-(\d*)/.exec(req.headers.range ?? "");
  const start = m ? Number(m[1]) : 0;
  const end = m && m[2] ? Math.min(Number(m[2]), size - 1) : size - 1;
  res.writeHead(m ? 206 : 200, {
    "content-type": "video/mp4",
    "accept-ranges": "bytes",
    "content-length": end - start + 1,
    ...(m ? { "content-range": `bytes ${start}-${end}/${size}` } : {}),
  });
  createReadStream(file, { start, end }).pipe(res);
});
server.listen(0, "127.0.0.1", () => console.log(server.address().port));
// Ends with the benchmark.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
