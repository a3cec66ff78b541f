import { describe, expect, it } from "vitest";
import { downloadErrorText, liveSourceText, sizeText, supportLines } from "./helpModel";
import { defaultLadderFacts, SIBLING_TROUBLES, TROUBLES } from "./helpTexts";

describe("the help tab", () => {
  it("draws the money section from the default ladder", () => {
    expect(defaultLadderFacts()).toEqual({
      text: "5,000 → 10,000 → 20,000 → 40,000 → 80,000",
      sum: 155_000,
      first: 5_000,
      last: 80_000,
      steps: 5,
      grid: 960_000,
    });
  });

  it("writes the live source, the size and a refused opening", () => {
    expect(liveSourceText("connected", 3, false)).toBe("라이브 수신 중 · 테이블 3개");
    expect(liveSourceText("connected", 2, true)).toBe("라이브 수신 중 · 방 2개");
    expect(liveSourceText(null, 0, false)).toBe("라이브 소스 없음");
    expect(sizeText(3_670_016)).toBe("3.5 MB");
    expect(downloadErrorText("download_open_failed")).toBe(
      "설치 파일 정보를 가져오지 못했습니다 (download_open_failed). 관리자에게 설치 파일과 SHA256 값을 직접 받으세요.",
    );
    // A code the server tells when no installer was published reads in words.
    expect(downloadErrorText("download_not_found")).toBe(
      "설치 파일 정보를 가져오지 못했습니다 — 서버에 올라온 설치 파일이 아직 없습니다. 관리자에게 설치 파일과 SHA256 값을 직접 받으세요.",
    );
  });

  it("puts eight lines in the support text, without the code, tokens or paths", () => {
    const lines = supportLines({
      appVersion: "0.20.1",
      native: true,
      snapshot: { clientVersion: "1.0.0", protocolVersion: 1 },
      preview: null,
      bridgeSource: true,
      reception: "수신 중",
      lastReceivedAt: null,
      liveSource: "라이브 소스 없음",
      now: Date.UTC(2026, 0, 1),
    });
    expect(lines).toHaveLength(8);
    expect(lines.slice(0, 4)).toEqual([
      "화면 버전: web-0.2.0",
      "설치 버전: 0.20.1",
      "PC 연결 프로그램: 1.0.0 · 연결 규격 1",
      "화면 종류: Windows 앱(업체 창)",
    ]);
    const browser = supportLines({
      ...{ appVersion: null, native: false, snapshot: null, preview: null },
      bridgeSource: false,
      reception: "",
      lastReceivedAt: null,
      liveSource: "",
      now: 0,
    });
    expect(browser[2]).toBe("PC 연결 프로그램: 없음(브라우저 화면)");
    expect(browser[3]).toBe("화면 종류: 없음 · 브라우저로 연 화면");
  });

  it("keeps the sibling edition's troubles to its seven rows", () => {
    expect(TROUBLES).toHaveLength(10);
    expect(SIBLING_TROUBLES.map((row) => row.key)).toEqual([
      "auth",
      "code",
      "edge",
      "storage",
      "stale",
      "vendor",
      "offline",
    ]);
    expect(SIBLING_TROUBLES.find((row) => row.key === "vendor")?.sign).toContain("방 0개");
  });
});
