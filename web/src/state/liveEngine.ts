// The live engine is most of the page's code, and the connect screen shows none of it: the page loads it once its
// first screen has painted, and every screen or guard that needs it waits for it here.
import { errorReporter, startupFailureText } from "./errorReports";
import type { LiveController } from "./live/liveController";
import type { SessionController } from "./session";
import { pageFacts } from "./sessionHost";

export type EngineModule = { startLive: (session: SessionController) => LiveController };

export class LiveEngineLoader {
  readonly #session: SessionController;
  readonly #import: () => Promise<EngineModule>;
  readonly #listeners = new Set<() => void>();
  #loading: Promise<LiveController> | null = null;
  #engine: LiveController | null = null;

  constructor(session: SessionController, load: () => Promise<EngineModule> = () => import("./live/startLive")) {
    this.#session = session;
    this.#import = load;
  }

  /** The engine once it has loaded and started, else null. */
  get engine(): LiveController | null {
    return this.#engine;
  }

  /**
   * Loads and starts the engine, once: every caller gets the same promise. A failed load is recorded as a boot
   * failure and rejects, so that the screen that needs the engine shows the failure rather than nothing.
   */
  load(): Promise<LiveController> {
    this.#loading ??= this.#import().then(
      ({ startLive }) => {
        this.#engine = startLive(this.#session);
        for (const listener of this.#listeners) listener();
        return this.#engine;
      },
      (error: unknown) => {
        errorReporter.persist("boot_failed", startupFailureText("live_engine", error), {
          stage: "live_engine",
          message: error instanceof Error ? error.message : String(error),
          ...pageFacts(this.#session.client),
        });
        throw error;
      },
    );
    return this.#loading;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }
}
