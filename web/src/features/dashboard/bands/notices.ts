// Which server notice the notice bar shows, and how closing one is remembered.
import { readJson, writeJson } from "../../../state/storage";

export interface Notice {
  id: number;
  title: string;
  body: string;
  updatedAt: string;
}

export const CLOSED_NOTICES_KEY = "tolvek-user.dash.notices-closed.v1";
const CLOSED_KEPT = 20;

export const noticeKey = (notice: Notice): string => `${notice.id}@${notice.updatedAt}`;

export function readNotices(items: unknown): Notice[] {
  if (!Array.isArray(items)) return [];
  return items.flatMap((item) => {
    const fields = (item ?? {}) as Record<string, unknown>;
    if (typeof fields.id !== "number" || typeof fields.title !== "string") return [];
    return [
      {
        id: fields.id,
        title: fields.title,
        body: typeof fields.body === "string" ? fields.body : "",
        updatedAt: typeof fields.updatedAt === "string" ? fields.updatedAt : "",
      },
    ];
  });
}

/** The newest notice with a title, unless the operator closed it as it now stands. */
export function shownNotice(notices: readonly Notice[], closed: readonly string[]): Notice | null {
  const newest = notices
    .filter((notice) => notice.title.trim() !== "")
    .sort((a, b) => (Date.parse(b.updatedAt) || 0) - (Date.parse(a.updatedAt) || 0) || b.id - a.id)[0];
  return newest && !closed.includes(noticeKey(newest)) ? newest : null;
}

export function bodyLines(notice: Notice): string[] {
  if (notice.body.trim() === notice.title.trim()) return [];
  return notice.body
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean);
}

export function readClosed(): string[] {
  const stored = readJson(CLOSED_NOTICES_KEY);
  return Array.isArray(stored) ? stored.filter((key): key is string => typeof key === "string") : [];
}

export function closeNotice(notice: Notice): string[] {
  const key = noticeKey(notice);
  const closed = [key, ...readClosed().filter((other) => other !== key)].slice(0, CLOSED_KEPT);
  writeJson(CLOSED_NOTICES_KEY, closed);
  return closed;
}

/** A host or server that has no notices says so once; the bar then stops asking for the page's life. */
export function noticesUnsupported(error: { status?: number; code?: string }): boolean {
  return (
    error.status === 404 ||
    error.status === 501 ||
    error.code === "host_update_required" ||
    error.code === "unsupported_command"
  );
}
