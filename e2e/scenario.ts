// The start-up that the scenarios on the practice tables share: one program for all the tests of a file, started
// before the first and closed after the last, its main page watched for page errors at the size the screens are
// drawn for, and the helpers that read that page.
import { type Page, test } from "@playwright/test";
import { type Desktop, startDesktop } from "./desktop";

export interface PracticeScenario {
  /** What the main page threw; a scenario ends by finding nothing here. */
  problems: string[];
  /** Takes `desktop.page` anew, as after a restart: watched, sized and handed to the file again. */
  watchPage(): Promise<void>;
  /** The element of the main page with that test id. */
  byId(id: string): ReturnType<Page["locator"]>;
  /** A picture of the main page among the test's results. */
  shots(name: string): Promise<Buffer>;
  /** The practice site's multiplay tables. */
  site(): Desktop["practice"]["site"]["evolution"];
  /** Every page of the program's browser: the main window's, the vendor window's and any other. */
  pages(): Page[];
}

/**
 * Registers the file's start and close. `started` is handed the program each time its main page is taken, so that the
 * file's own `desktop` and `page` name the current ones.
 */
export function practiceScenario(
  options: Parameters<typeof startDesktop>[0],
  started: (desktop: Desktop) => void,
): PracticeScenario {
  let desktop: Desktop | undefined;
  // The main page as last taken, which stays the one the helpers read until it is taken again.
  let page: Page | undefined;
  const problems: string[] = [];
  const running = (): { desktop: Desktop; page: Page } => {
    if (!desktop || !page) throw new Error("The program has not started.");
    return { desktop, page };
  };
  const watchPage = async (): Promise<void> => {
    if (!desktop) throw new Error("The program has not started.");
    page = desktop.page;
    started(desktop);
    page.on("pageerror", (error) => problems.push(String(error)));
    await page.setViewportSize({ width: 1440, height: 960 });
  };
  test.beforeAll(async () => {
    desktop = await startDesktop(options);
    await watchPage();
  });
  test.afterAll(async () => {
    await desktop?.close();
  });
  return {
    problems,
    watchPage,
    byId: (id) => running().page.locator(`[data-testid="${id}"]`),
    shots: (name) => running().page.screenshot({ path: test.info().outputPath(`${name}.png`) }),
    site: () => running().desktop.practice.site.evolution,
    pages: () =>
      running()
        .desktop.browser.contexts()
        .flatMap((context) => context.pages()),
  };
}
