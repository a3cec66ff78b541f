import { CLOSE_REASONS, type CloseReason, EXIT_KINDS, type ExitKind } from "../domain/bridge/session";

/** How the connection host ended, read defensively from whatever the close message carried. */
export interface ExitFacts {
  kind: ExitKind;
  exitCode: number | null;
  exitHex: string | null;
  sinceSpawnMs: number | null;
  missingFile: string | null;
  retries: number;
}

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._+-]{0,79}$/;

export const readCloseReason = (value: unknown): CloseReason | null =>
  (CLOSE_REASONS as readonly unknown[]).includes(value) ? (value as CloseReason) : null;

export const readExitKind = (value: unknown): ExitKind =>
  (EXIT_KINDS as readonly unknown[]).includes(value) ? (value as ExitKind) : "unknown";

/** The last component of a path, kept only when it looks like a file name. */
export function fileNameOf(path: unknown): string | null {
  if (typeof path !== "string") return null;
  const name = path.split(/[\\/]/).at(-1)?.trim() ?? "";
  return FILE_NAME.test(name) ? name : null;
}

function hexOf(exitHex: unknown, exitCode: number | null): string | null {
  if (typeof exitHex === "string" && /^0x[0-9a-f]{8}$/i.test(exitHex)) return `0x${exitHex.slice(2).toUpperCase()}`;
  if (exitCode === null || (exitCode >= 0 && exitCode <= 65_535)) return null;
  return `0x${(exitCode >>> 0).toString(16).toUpperCase().padStart(8, "0")}`;
}

export function normaliseExit(raw: unknown): ExitFacts | null {
  if (typeof raw !== "object" || raw === null) return null;
  const fields = raw as Record<string, unknown>;
  const exitCode = Number.isSafeInteger(fields.exitCode) ? (fields.exitCode as number) : null;
  const since = fields.sinceSpawnMs;
  const retries = fields.retries;
  return {
    kind: readExitKind(fields.kind),
    exitCode,
    exitHex: hexOf(fields.exitHex, exitCode),
    sinceSpawnMs: typeof since === "number" && Number.isFinite(since) && since >= 0 ? Math.round(since) : null,
    missingFile: fileNameOf(fields.missingFile),
    retries:
      Number.isInteger(retries) && (retries as number) >= 0 && (retries as number) <= 99 ? (retries as number) : 0,
  };
}

/** The exit kind that a failed reopen names, with the missing file of "files_missing:<path>". */
export function reopenFailureKind(text: string): { kind: ExitKind; missingFile: string | null } {
  const kind = EXIT_KINDS.find((candidate) => text === candidate || text.includes(`${candidate}:`)) ?? "unknown";
  const rest = kind === "files_missing" ? text.slice(text.indexOf("files_missing:") + "files_missing:".length) : null;
  return { kind, missingFile: fileNameOf(rest) };
}

export type PhotoKey = ExitKind | "start_blocked";

export const EXIT_CODES: Readonly<Record<PhotoKey, { code: string; label: string }>> = {
  already_running: { code: "QV-10", label: "이미 켜진 창" },
  files_missing: { code: "QV-20", label: "파일 없음" },
  blocked: { code: "QV-30", label: "폴더 막힘" },
  crashed: { code: "QV-40", label: "비정상 종료" },
  start_blocked: { code: "QV-50", label: "시작 막힘" },
  runtime_broken: { code: "QV-60", label: "실행 환경 문제" },
  windows_update: { code: "QV-70", label: "Windows 업데이트 필요" },
  app_control: { code: "QV-80", label: "Windows 보안이 막음" },
  unknown: { code: "QV-90", label: "알 수 없음" },
};

/** The key of the code shown as "오류 <code> · <label>", or null when none is shown. */
export function photoKey(parentReason: CloseReason | null, exit: ExitFacts | null): PhotoKey | null {
  if (parentReason === "parent_shutdown" || parentReason === "replaced") return null;
  if (exit) {
    if (exit.kind !== "files_missing" && exit.exitCode === null && exit.sinceSpawnMs === 0) return "start_blocked";
    return exit.kind;
  }
  return parentReason === "startup_failed" ? "start_blocked" : "unknown";
}

export function photoLine(key: PhotoKey | null): string | null {
  if (!key) return null;
  const { code, label } = EXIT_CODES[key];
  return `오류 ${code} · ${label}`;
}
