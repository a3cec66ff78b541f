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

  alerts = async (): Promise<{ available: boolean; linked: boolean }> => {
    const raw = ((await this.client.call("alerts.get", {})) ?? {}) as Record<string, unknown>;
    return { available: raw.available === true, linked: raw.linked === true };
  };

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
