// The Linux side of relay.c: for each relay that connects it starts the Linux program that the relay stands for, with
// the relay's arguments in Linux form, and carries the bytes both ways: the DevTools pipe of a browser, or the standard
// streams of the connection host. practice.ts starts it.
import { spawn } from "node:child_process";
import { appendFileSync } from "node:fs";
import { createServer } from "node:net";

// "Z:\home\x" is /home/x under Wine.
const linuxPath = (path) => path.replace(/^[Zz]:/, "").replaceAll("\\", "/");
const inLinuxForm = (word) => {
  const flag = /^(--[a-z-]+=)([Zz]:\\.*)$/.exec(word);
  if (flag) return flag[1] + linuxPath(flag[2]);
  return /^[Zz]:\\/.test(word) ? linuxPath(word) : word;
};

// A command line split as the C runtime splits it, without the program's own name.
export function splitCommandLine(line) {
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

const methods = (bytes) =>
  bytes
    .toString("utf8")
    .split("\0")
    .map((message) => /"method":"([^"]+)"/.exec(message)?.[1])
    .filter(Boolean);

/**
 * Listens on 127.0.0.1:`port`. `browser(args)` and `client(args)` give the Linux program and arguments of each mode;
 * every start and every DevTools method that passes is written to `log`.
 */
export function startBridge({ port, log, browser, client }) {
  const note = (text) => appendFileSync(log, `${new Date().toISOString()} ${text}\n`);
  const server = createServer((socket) => {
    let head = Buffer.alloc(0);
    let child;
    let mode;
    socket.on("data", (bytes) => {
      if (child) {
        if (mode === "pipe") for (const method of methods(bytes)) note(`call ${method}`);
        child.input.write(bytes);
        return;
      }
      head = Buffer.concat([head, bytes]);
      const end = head.indexOf(10);
      if (end < 0) return;
      const line = head.subarray(0, end).toString("utf8").trim();
      mode = line.startsWith("stdio ") ? "stdio" : "pipe";
      const words = splitCommandLine(line.slice(mode.length + 1)).map(inLinuxForm);
      const [program, args] = mode === "pipe" ? browser(words) : client(words);
      note(`start ${mode} ${program} ${JSON.stringify(args)}`);
      const stdio = mode === "pipe" ? ["ignore", "ignore", "ignore", "pipe", "pipe"] : ["pipe", "pipe", "ignore"];
      const started = spawn(program, args, { stdio });
      child = {
        process: started,
        input: mode === "pipe" ? started.stdio[3] : started.stdin,
        output: mode === "pipe" ? started.stdio[4] : started.stdout,
      };
      child.input.on("error", () => {});
      child.output.on("data", (reply) => {
        if (mode === "pipe") for (const method of methods(reply)) note(`event ${method}`);
        socket.write(reply);
      });
      started.on("exit", (code) => {
        note(`${mode} program exited ${code}`);
        socket.destroy();
      });
      const rest = head.subarray(end + 1);
      if (rest.length > 0) child.input.write(rest);
    });
    socket.on("end", () => child?.input.end());
    socket.on("close", () => child?.process.kill());
    socket.on("error", () => child?.process.kill());
  });
  server.listen(port, "127.0.0.1", () => note(`listening on ${port}`));
  return server;
}
