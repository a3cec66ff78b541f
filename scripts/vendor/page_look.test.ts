// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { scriptText } from "../../tools/script_text.mjs";

const script = scriptText("scripts/vendor/page_look.js");

// The reply as the host reads it: the script's value is the look's JSON text.
function look(body: string, title: string): Record<string, unknown> {
  document.body.innerHTML = body;
  document.title = title;
  // Evaluated as the host evaluates it, for the value of its last expression.
  // biome-ignore lint/security/noGlobalEval: the script is the repository's own
  const reply = globalThis.eval(script) as string;
  // A lone half of a character would come out as an escape that the host's strict reader refuses.
  expect(reply).not.toMatch(/\\ud[89a-f]/i);
  return JSON.parse(reply);
}

describe("page look", () => {
  it("masks runs of four or more digits: the text after its cut, the title before", () => {
    const read = look("<p>접속  확인 중입니다.</p>\n<p>대기 번호 20261229, 창 123</p>", `${"가".repeat(36)} 12345`);
    expect(read).toMatchObject({
      text: "접속 확인 중입니다. 대기 번호 #, 창 123",
      ready: "complete",
      title: `${"가".repeat(36)} #`,
      frames: 0,
    });
    // Cut first, the text keeps a digit run that the cut shortened below four.
    expect(look(`<p>${"가".repeat(77)}12345</p>`, "").text).toBe(`${"가".repeat(77)}123`);
  });

  it("cuts by characters, so that a character outside the basic plane is kept whole or left out whole", () => {
    const read = look(`<p>${"가".repeat(79)}😀😀</p>`, `${"나".repeat(39)}😀😀`);
    expect(read.text).toBe(`${"가".repeat(79)}😀`);
    expect(read.title).toBe(`${"나".repeat(39)}😀`);
    expect(read.len).toBe(81);
  });
});
