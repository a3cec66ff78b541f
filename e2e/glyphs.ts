// Finds text that a page draws with a face that lacks its characters (the boxes a reader sees in place of them): for
// every element that shows text of its own, in shadow roots too, the faces the browser drew it with must hold each of
// its characters. The system's faces are asked of fontconfig, the page's own faces by their unicode ranges.
import { execFileSync } from "node:child_process";
import type { CDPSession, Page } from "@playwright/test";

interface DomNode {
  nodeId: number;
  nodeType: number;
  nodeName: string;
  nodeValue: string;
  children?: DomNode[];
  shadowRoots?: DomNode[];
  contentDocument?: DomNode;
}

interface UsedFont {
  familyName: string;
  postScriptName: string;
  isCustomFont: boolean;
  glyphCount: number;
}

type Ranges = [number, number][];

const covers = (ranges: Ranges, code: number) => ranges.some(([low, high]) => code >= low && code <= high);

// Characters that are drawn with no glyph of their own: spaces, joiners, marks of direction and presentation.
const invisible = (character: string): boolean => {
  const code = character.codePointAt(0) ?? 0;
  return /\s/u.test(character) || (code >= 0x200b && code <= 0x200f) || [0x2060, 0xfe0e, 0xfe0f].includes(code);
};

const systemRanges = new Map<string, Ranges>();

/** The code points that the system's faces of `family` hold, as fontconfig lists them. */
function systemFamily(family: string, env: NodeJS.ProcessEnv): Ranges {
  const known = systemRanges.get(family);
  if (known) return known;
  const pattern = family.replace(/[-:,\\]/g, (character) => `\\${character}`);
  const listed = execFileSync("fc-list", ["-f", "%{charset}\n", pattern], { encoding: "utf8", env });
  const ranges: Ranges = listed
    .split(/\s+/)
    .filter(Boolean)
    .map((part) => {
      const [low, high] = part.split("-").map((hex) => Number.parseInt(hex, 16));
      return [low ?? 0, high ?? low ?? 0];
    });
  systemRanges.set(family, ranges);
  return ranges;
}

// A family as the font file names it and as a style sheet does ("Noto Sans KR Variable", the variable cut's name).
const squeezed = (name: string) =>
  name
    .replace(/[\s"']/g, "")
    .toLowerCase()
    .replace(/variable$/, "");

/** The faces that the page and its frames load, by family, with the code points their unicode ranges give. */
async function pageFaces(page: Page): Promise<Map<string, Ranges>> {
  const perFrame = await Promise.all(
    page
      .frames()
      .map((frame) =>
        frame
          .evaluate(() =>
            [...document.fonts]
              .filter((face) => face.status === "loaded")
              .map((face) => [face.family, face.unicodeRange]),
          )
          .catch(() => [] as string[][]),
      ),
  );
  const faces = perFrame.flat();
  const byFamily = new Map<string, Ranges>();
  for (const [family, unicodeRange] of faces) {
    const ranges = byFamily.get(squeezed(family ?? "")) ?? [];
    for (const part of (unicodeRange ?? "").split(",")) {
      // "U+AC00-D7A3", "U+20A9" or "U+4??" (a wildcard stands for every digit).
      const [first = "", last] = part.trim().replace(/^U\+/i, "").split("-");
      const low = Number.parseInt(first.replace(/\?/g, "0"), 16);
      const high = Number.parseInt((last ?? first).replace(/\?/g, "f"), 16);
      if (!Number.isNaN(low) && !Number.isNaN(high)) ranges.push([low, high]);
    }
    byFamily.set(squeezed(family ?? ""), ranges);
  }
  return byFamily;
}

/** The text of an element's own text children as the page holds it now, or null when the element is gone. */
async function ownText(session: CDPSession, nodeId: number): Promise<string | null> {
  const reply = await session
    .send("DOM.describeNode", { nodeId, depth: 1 })
    .then((answer) => answer as { node: DomNode })
    .catch(() => null);
  if (!reply) return null;
  return (reply.node.children ?? [])
    .filter((child) => child.nodeType === 3)
    .map((child) => child.nodeValue)
    .join("");
}

/** What the page shows without a face for it: one line per element, its text and the characters no face held. */
export async function missingGlyphs(page: Page, env: NodeJS.ProcessEnv = process.env): Promise<string[]> {
  // A face still loading for text that has just appeared is drawn with the next one until it arrives: judge what is
  // drawn once the page's faces have settled, not the moment in between.
  await Promise.all(
    page.frames().map((frame) => frame.evaluate(() => document.fonts.ready.then(() => undefined)).catch(() => {})),
  );
  const session = await page.context().newCDPSession(page);
  try {
    await session.send("DOM.enable");
    await session.send("CSS.enable");
    const { root } = (await session.send("DOM.getDocument", { depth: -1, pierce: true })) as { root: DomNode };
    const own = await pageFaces(page);
    const texts: { nodeId: number; text: string }[] = [];
    const walk = (node: DomNode) => {
      const children = node.children ?? [];
      const text = children
        .filter((child) => child.nodeType === 3)
        .map((child) => child.nodeValue)
        .join("");
      if (node.nodeType === 1 && !["STYLE", "SCRIPT", "TITLE"].includes(node.nodeName) && text.trim()) {
        texts.push({ nodeId: node.nodeId, text });
      }
      for (const next of [
        ...children,
        ...(node.shadowRoots ?? []),
        ...(node.contentDocument ? [node.contentDocument] : []),
      ])
        walk(next);
    };
    walk(root);
    const problems: string[] = [];
    for (const { nodeId, text } of texts) {
      // An element that the page took away since the document was read shows nothing any more.
      const fonts = await session
        .send("CSS.getPlatformFontsForNode", { nodeId })
        .then((reply) => (reply as { fonts: UsedFont[] }).fonts)
        .catch(() => [] as UsedFont[]);
      // Nothing drawn: the element is hidden or gone.
      if (fonts.length === 0) continue;
      // The faces are those of the text the element holds now: a text that changed since the document was read (a
      // countdown, a card's status) is judged on the next reading, not against the faces of what replaced it.
      if ((await ownText(session, nodeId)) !== text) continue;
      const ranges = fonts.flatMap((font) => {
        if (!font.isCustomFont) return systemFamily(font.familyName, env);
        const name = squeezed(font.postScriptName || font.familyName);
        return [...own].filter(([family]) => name.startsWith(family.replace(/-/g, ""))).flatMap(([, held]) => held);
      });
      const missing = [...new Set([...text].filter((character) => !invisible(character)))].filter(
        (character) => !covers(ranges, character.codePointAt(0) ?? 0),
      );
      if (missing.length > 0) {
        const faces = fonts.map((font) => font.familyName).join(", ");
        problems.push(`${JSON.stringify(text.trim().slice(0, 60))} in ${faces} lacks ${missing.join("")}`);
      }
    }
    return problems;
  } finally {
    await session.detach().catch(() => {});
  }
}
