// The Linux side of relay.c: starts Chromium with the DevTools pipe for each relay that connects, with the relay's
// arguments in Linux form, and carries the bytes both ways. A debugging port beside the pipe lets a driver look on.
//   node e2e/windows/browser_bridge.mjs PORT DEBUG_PORT LOG
import { spawn } from "node:child_process";
import { appendFileSync } from "node:fs";
import { createServer } from "node:net";

const [port, debugPort, log] = process.argv.slice(2);
const note = (text) => appendFileSync(log, `${new Date().toISOString()} ${text}\n`);

// "Z:\work\x" is /work/x under Wine.
const linuxPath = (path) => path.replace(/^[Zz]:/, "").replaceAll("\\", "/");

// The relay's command line, split as the C runtime splits it, without its own name.
function splitCommandLine(line) {
  const words = [];
  let word = "";
  let quoted = false;
  let any = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === "\\") {
      let slashes = 0;
      while (line[i] === "\\") {
        slashes++;
        i++;
      }
      if (line[i] === '"') {
        word += "\\".repeat(Math.floor(slashes / 2));
        if (slashes % 2 === 1) word += '"';
        else i--;
      } else {
        word += "\\".repeat(slashes);
        i--;
      }
      any = true;
    } else if (c === '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c === " " || c === "\t")) {
      if (any) words.push(word);
      word = "";
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push(word);
  return words.slice(1);
}

createServer((socket) => {
  let head = Buffer.alloc(0);
  let browser;
  socket.on("data", (bytes) => {
    if (browser) {
      browser.stdio[3].write(bytes);
      return;
    }
    head = Buffer.concat([head, bytes]);
    const end = head.indexOf(10);
    if (end < 0) return;
    const words = splitCommandLine(head.subarray(0, end).toString("utf8").trim());
    const args = words.map((word) =>
      word.startsWith("--user-data-dir=") ? `--user-data-dir=${linuxPath(word.slice(16))}` : word,
    );
    args.push("--headless", "--disable-gpu", `--remote-debugging-port=${debugPort}`);
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    note(`start chromium ${JSON.stringify(args)}`);
    browser = spawn("chromium", args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    browser.stderr.on("data", () => {});
    browser.stdio[4].on("data", (reply) => {
      for (const message of reply.toString("utf8").split("\0")) {
        const method = /"method":"([^"]+)"/.exec(message);
        if (method) note(`event ${method[1]}`);
      }
      socket.write(reply);
    });
    browser.on("exit", (code) => {
      note(`chromium exited ${code}`);
      socket.destroy();
    });
    const rest = head.subarray(end + 1);
    if (rest.length > 0) browser.stdio[3].write(rest);
    browser.stdio[3].on("error", () => {});
  });
  socket.on("data", (bytes) => {
    for (const message of bytes.toString("utf8").split("\0")) {
      const method = /"method":"([^"]+)"/.exec(message);
      if (method) note(`call ${method[1]}`);
    }
  });
  socket.on("close", () => browser?.kill());
  socket.on("error", () => browser?.kill());
}).listen(Number(port), "127.0.0.1", () => note(`listening on ${port}`));
