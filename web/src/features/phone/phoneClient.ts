// The phone interface of the store's client: the phone link, the Telegram alerts and the phone's remote requests.
import type { NativeClient } from "../../client/nativeClient";

export interface PhoneStatus {
  active: boolean;
  id: string | null;
  createdAt: string | null;
  expiresAt: string | null;
  lastUsedAt: string | null;
  serverTime: string | null;
}
export interface RememberedLink {
  id: string;
  url: string;
  expiresAt: string | null;
}
export interface AlertsStatus {
  available: boolean;
  linked: boolean;
}
export interface AlertsCode {
  code: string;
  link: string | null;
  expiresAt: string | null;
}
export interface RemoteRequest {
  id: string;
  action: string;
}

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

function statusOf(raw: unknown): PhoneStatus {
  const fields = (raw ?? {}) as Record<string, unknown>;
  return {
    active: fields.active === true,
    id: text(fields.id),
    createdAt: text(fields.createdAt),
    expiresAt: text(fields.expiresAt),
    lastUsedAt: text(fields.lastUsedAt),
    serverTime: text(fields.serverTime),
  };
}

function alertsOf(raw: unknown): AlertsStatus {
  const fields = (raw ?? {}) as Record<string, unknown>;
  return { available: fields.available === true, linked: fields.linked === true };
}

/** The drafts key under which the server keeps this client's phone link. */
const LINK_DRAFT = "phone-link";
const LINK_URL = /^https?:\/\/[^/?#\s]+\/m\/#pl_[A-Za-z0-9_-]{43}$/;

/** A stored link is recalled only whole: an id, an expiry and the phone page's address. */
export function recalledLink(value: unknown): RememberedLink | null {
  const { id, url, expiresAt } = (value ?? {}) as Record<string, unknown>;
  if (typeof id !== "string" || !id || typeof expiresAt !== "string" || !expiresAt) return null;
  return typeof url === "string" && LINK_URL.test(url) ? { id, url, expiresAt } : null;
}

/** A code as the card shows it: its first four characters, a space and the rest. */
export const spacedCode = (code: string): string => (code.length > 4 ? `${code.slice(0, 4)} ${code.slice(4)}` : code);

export class PhoneClient {
  constructor(private readonly client: NativeClient) {}

  status = async (): Promise<PhoneStatus> => statusOf(await this.client.call("phoneLink.get", {}));

  async create(): Promise<RememberedLink> {
    const raw = ((await this.client.call("phoneLink.create", {})) ?? {}) as Record<string, unknown>;
    const id = text(raw.id);
    const url = text(raw.url);
    if (!id || !url) throw new Error("링크를 만들지 못했습니다.");
    const link = { id, url, expiresAt: text(raw.expiresAt) };
    await this.client.draftSave(LINK_DRAFT, link).catch(() => undefined);
    return link;
  }

  async revoke(): Promise<PhoneStatus> {
    const status = statusOf(await this.client.call("phoneLink.revoke", {}));
    await this.forget();
    return status;
  }

  async remembered(): Promise<RememberedLink | null> {
    try {
      const stored = (await this.client.draftLoad(LINK_DRAFT)) as { found?: unknown; value?: unknown } | null;
      return stored?.found === true ? recalledLink(stored.value) : null;
    } catch {
      return null;
    }
  }

  async forget(): Promise<void> {
    await this.client.draftDelete(LINK_DRAFT).catch(() => undefined);
  }

  /** Null when the server offers no Telegram alerts. */
  async alerts(): Promise<AlertsStatus | null> {
    if (!this.client.supports("alerts")) return null;
    return alertsOf(await this.client.call("alerts.get", {}));
  }

  /** Whether the server can send a test alert. */
  get offersTest(): boolean {
    return this.client.supports("alertsTest");
  }

  async alertsCode(): Promise<AlertsCode> {
    const raw = ((await this.client.call("alerts.telegramCode", {})) ?? {}) as Record<string, unknown>;
    const code = text(raw.code);
    if (!code) throw new Error("코드를 받지 못했습니다.");
    return { code, link: text(raw.link), expiresAt: text(raw.expiresAt) };
  }

  alertsTest = async (): Promise<void> => {
    await this.client.call("alerts.telegramTest", {});
  };

  alertsUnlink = async (): Promise<AlertsStatus> => alertsOf(await this.client.call("alerts.telegramUnlink", {}));

  async pending(): Promise<RemoteRequest | null> {
    const raw = ((await this.client.call("remote.get", {})) ?? {}) as { request?: unknown };
    const request = raw.request as Partial<RemoteRequest> | null | undefined;
    return request && typeof request.id === "string" && typeof request.action === "string"
      ? { id: request.id, action: request.action }
      : null;
  }

  ack = (id: string, result: "started" | "refused", reason: string) =>
    this.client.call("remote.ack", { id, body: { result, reason: reason || null } });
}
