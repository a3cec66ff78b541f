import type { LogTone } from "../../domain/live";

export interface LogLine {
  id: number;
  at: number;
  tone: LogTone;
  text: string;
  sub: string | null;
  tableId: string | null;
}

const MAX_LINES = 200;
let nextId = 1;

export function appendLog(lines: readonly LogLine[], added: readonly Omit<LogLine, "id">[]): LogLine[] {
  const next = [...lines, ...added.map((line) => ({ ...line, id: nextId++ }))];
  return next.length > MAX_LINES ? next.slice(next.length - MAX_LINES) : next;
}
