// The help tab's live parts: the live source line, the installer's size, the download card and the support text,
// which holds no secret.
import { formatDateTimeSeconds } from "../../domain/format";
import { INTERFACE_VERSION } from "./helpTexts";

export type LiveConnection = "connected" | "reconnecting" | "disconnected" | null;

export function liveSourceText(connection: LiveConnection, tables: number, rooms: boolean): string {
  if (connection === "connected") return `라이브 수신 중 · ${rooms ? "방" : "테이블"} ${tables}개`;
  if (connection === "reconnecting") return "라이브 재연결 중";
  if (connection === "disconnected") return "라이브 연결 끊김";
  return "라이브 소스 없음";
}

export const sizeText = (bytes: number): string => `${(bytes / 1_048_576).toFixed(1)} MB`;

export interface DownloadInfo {
  version: string;
  sizeBytes: number;
  url: string;
  fileName: string;
  sha256: string;
  signed: boolean;
}

export type DownloadState =
  { state: "idle" } | { state: "loading" } | { state: "ready"; info: DownloadInfo } | { state: "error"; code: string };

export function downloadInfoOf(reply: unknown): DownloadInfo | null {
  const fields = (reply ?? {}) as Record<string, unknown>;
  if (typeof fields.version !== "string" || fields.version === "") return null;
  return {
    version: fields.version,
    sizeBytes: Number(fields.sizeBytes) || 0,
    url: typeof fields.url === "string" ? fields.url : "",
    fileName: typeof fields.fileName === "string" ? fields.fileName : "",
    sha256: typeof fields.sha256 === "string" ? fields.sha256 : "",
    signed: fields.signed === true,
  };
}

/** The download failures that the operator is told in words; any other shows its code. */
const DOWNLOAD_FAILURES: Readonly<Record<string, string>> = {
  download_not_found: "서버에 올라온 설치 파일이 아직 없습니다",
  download_hash_mismatch: "받은 파일의 SHA256 값이 서버가 알린 값과 다릅니다",
  no_version: "서버가 알린 설치 파일에 버전이 없습니다",
};

export const downloadErrorText = (code: string): string => {
  const said = DOWNLOAD_FAILURES[code];
  const why = said ? ` — ${said}` : ` (${code || "unknown"})`;
  return `설치 파일 정보를 가져오지 못했습니다${why}. 관리자에게 설치 파일과 SHA256 값을 직접 받으세요.`;
};

export interface SupportFacts {
  appVersion: string | null;
  native: boolean;
  snapshot: { clientVersion?: unknown; protocolVersion?: unknown } | null;
  preview: string | null;
  bridgeSource: boolean;
  reception: string;
  lastReceivedAt: string | null;
  liveSource: string;
  now: number;
}

/** The eight lines of the support text. */
export function supportLines(facts: SupportFacts): string[] {
  let host = "PC 연결 프로그램: 없음(브라우저 화면)";
  if (facts.native && !facts.snapshot) host = "PC 연결 프로그램 — 상태 정보 미수신";
  else if (facts.native && facts.snapshot) {
    const { clientVersion, protocolVersion } = facts.snapshot;
    host = `PC 연결 프로그램: ${String(clientVersion ?? "—")} · 연결 규격 ${String(protocolVersion ?? "—")}`;
  }
  let kind = facts.native ? "Windows 앱(업체 창)" : "없음";
  if (facts.preview) kind = `개발 미리보기(${facts.preview}) — 실제 연결 아님`;
  if (!facts.bridgeSource) kind += " · 브라우저로 연 화면";
  const received = facts.lastReceivedAt ? ` · 마지막 수신 ${formatDateTimeSeconds(facts.lastReceivedAt)}` : "";
  return [
    `화면 버전: ${INTERFACE_VERSION}`,
    `설치 버전: ${facts.appVersion ?? "브라우저 또는 구버전 앱"}`,
    host,
    `화면 종류: ${kind}`,
    `결과 수신: ${facts.reception}${received}`,
    `라이브 소스: ${facts.liveSource}`,
    `적은 시각: ${formatDateTimeSeconds(facts.now)}`,
    "오류 코드 · 문의 번호: (화면에 보이는 숫자 코드와 문의 번호를 여기에 적으세요)",
  ];
}
