// The phone interface of the store's client: the phone link, the Telegram alerts and the phone's remote requests.
import type { NativeClient } from "../../client/nativeClient";
import { readJson, removeKey, writeJson } from "../../state/storage";
import { KEYS_PHONE } from "./phoneKeys";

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
    writeJson(KEYS_PHONE.link, link);
    return link;
  }

  async revoke(): Promise<PhoneStatus> {
    const status = statusOf(await this.client.call("phoneLink.revoke", {}));
    this.forget();
    return status;
  }

  remembered(): RememberedLink | null {
    const raw = readJson(KEYS_PHONE.link) as Partial<RememberedLink> | null;
    return raw && typeof raw.id === "string" && typeof raw.url === "string"
      ? { id: raw.id, url: raw.url, expiresAt: typeof raw.expiresAt === "string" ? raw.expiresAt : null }
      : null;
  }

  forget(): void {
    removeKey(KEYS_PHONE.link);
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

  ack = (id: string, result: "started" | "refused", message: string) =>
    this.client.call("remote.ack", { id, body: { result, message } });
}
