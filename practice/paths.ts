// Where the practice stand-ins find the repository and keep their data.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";

/** The checkout that holds this file, found from the source or from a bundle of it. */
export function repositoryRoot(from = import.meta.dirname): string {
  for (let folder = from; folder !== dirname(folder); folder = dirname(folder)) {
    const manifest = join(folder, "package.json");
    if (existsSync(manifest) && JSON.parse(readFileSync(manifest, "utf8")).name === "quorvane-desktop") return folder;
  }
  throw new Error(`No checkout of Quorvane holds ${from}.`);
}
