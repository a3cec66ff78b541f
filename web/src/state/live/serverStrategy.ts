import type { ApiError } from "../../client/errors";
import { adoptServerConfig, type LiveStrategy, serverConfig } from "../../domain/strategy";
import type { SessionController } from "../session";
import type { LiveStore } from "./liveStore";

/** The strategy as the server keeps it: saved under its version before a recorded run, adopted at page start. */
export class ServerStrategy {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #setStrategy: (strategy: LiveStrategy) => void;
  #version = 0;

  constructor(core: LiveStore, session: SessionController, setStrategy: (strategy: LiveStrategy) => void) {
    this.#core = core;
    this.#session = session;
    this.#setStrategy = setStrategy;
  }

  /** Saves the strategy; a stale version is read again once and the save repeated. */
  async save(strategy: LiveStrategy): Promise<void> {
    const client = this.#session.client;
    if (!client) return;
    const config = serverConfig(strategy);
    try {
      const saved = (await client.saveLiveStrategy(config, this.#version)) as { version?: number };
      this.#version = Number(saved?.version) || this.#version;
    } catch (failure) {
      const error = failure as ApiError;
      if (error.status !== 409 || error.code !== "stale_version") throw failure;
      const current = (await client.liveStrategy()) as { version?: number };
      this.#version = Number(current?.version) || 0;
      const saved = (await client.saveLiveStrategy(config, this.#version)) as { version?: number };
      this.#version = Number(saved?.version) || this.#version;
    }
  }

  /** Reads the server's strategy and its version; the page takes it over when it is the same room's. */
  async adopt(): Promise<void> {
    const client = this.#session.client;
    if (!client) return;
    try {
      const stored = (await client.liveStrategy()) as { version?: number; config?: unknown };
      this.#version = Number(stored?.version) || 0;
      const adoption = adoptServerConfig(stored?.config as object | null, this.#core.state.strategy);
      if (adoption.kind === "adopted") {
        this.#setStrategy(adoption.strategy);
        this.#core.log("info", adoption.text);
      } else if (adoption.kind === "other_room") {
        this.#core.log("warn", adoption.text);
      }
    } catch {
      // A failed read leaves the local strategy in force.
    }
  }
}
