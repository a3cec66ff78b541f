// A pattern's lock is kept as a salted SHA-256 digest of its digits, so that the stored settings never hold the code.
// It guards against an accidental edit, not against someone at the keyboard: four to six digits are no secret.

const SCHEME = "sha256";
const SALT_BYTES = 16;

const hex = (bytes: ArrayBuffer | Uint8Array) =>
  Array.from(new Uint8Array(bytes), (byte) => byte.toString(16).padStart(2, "0")).join("");

async function digestOf(salt: string, digits: string): Promise<string> {
  const data = new TextEncoder().encode(`${salt}:${digits}`);
  return hex(await crypto.subtle.digest("SHA-256", data));
}

/** The stored form of a lock: "sha256$<salt>$<digest>". */
export async function lockOf(digits: string): Promise<string> {
  const salt = hex(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
  return `${SCHEME}$${salt}$${await digestOf(salt, digits)}`;
}

/** Whether the typed digits open the lock. A pattern stored earlier may hold the digits themselves. */
export async function lockOpens(stored: string, typed: string): Promise<boolean> {
  const [scheme, salt, digest] = stored.split("$");
  if (scheme !== SCHEME || salt === undefined || digest === undefined) return stored === typed;
  return (await digestOf(salt, typed)) === digest;
}
