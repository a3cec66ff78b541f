// Lists every import circle among the TypeScript sources of the interface and the practice world.
// Exits 1 when there is one: a file that can only be read together with the files that read it.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, normalize } from "node:path";

const roots = ["web/src", "practice", "scripts"];
const source = /\.(ts|tsx|mjs|js)$/;
const isTest = /\.test\.(ts|tsx)$/;

const files = roots
  .filter((root) => existsSync(root))
  .flatMap((root) =>
    readdirSync(root, { recursive: true })
      .map((name) => join(root, name))
      .filter((path) => source.test(path) && !isTest.test(path) && !path.includes("node_modules")),
  );
const known = new Set(files);

function resolve(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = normalize(join(dirname(from), specifier));
  const stem = base.replace(/\.(js|mjs)$/, "");
  for (const candidate of [base, `${stem}.ts`, `${stem}.tsx`, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")]) {
    if (known.has(candidate)) return candidate;
  }
  return null;
}

// Type-only imports count too: a circle of types still ties the files' meaning together.
const importPattern = /(?:^|[\s;])(?:import|export)\s[^'"]*?from\s+["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/g;
const edges = new Map();
for (const file of files) {
  const text = readFileSync(file, "utf8");
  const targets = new Set();
  for (const match of text.matchAll(importPattern)) {
    const target = resolve(file, match[1] ?? match[2]);
    if (target && target !== file) targets.add(target);
  }
  edges.set(file, [...targets]);
}

// Tarjan's strongly connected components: every component of more than one file is a circle.
let index = 0;
const order = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const circles = [];
function visit(file) {
  order.set(file, index);
  low.set(file, index);
  index += 1;
  stack.push(file);
  onStack.add(file);
  for (const target of edges.get(file) ?? []) {
    if (!order.has(target)) {
      visit(target);
      low.set(file, Math.min(low.get(file), low.get(target)));
    } else if (onStack.has(target)) {
      low.set(file, Math.min(low.get(file), order.get(target)));
    }
  }
  if (low.get(file) === order.get(file)) {
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== file);
    if (component.length > 1) circles.push(component.sort());
  }
}
for (const file of files) if (!order.has(file)) visit(file);

for (const circle of circles) console.error(`import circle: ${circle.join(" <-> ")}`);
process.exitCode = circles.length > 0 ? 1 : 0;
