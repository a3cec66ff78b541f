// A few values that must outlive a crash of the program, not only a reload. The persistent page store keeps its
// writes in memory and puts them on disk some seconds later, so a kill right after a write loses it; a readwrite
// transaction of the page's database with strict durability is on disk when it completes. Every call is guarded:
// without the database a write reports false and a read gives null.

const DATABASE = "quorvane-durable";
const STORE = "values";

let opening: Promise<IDBDatabase | null> | null = null;

function database(): Promise<IDBDatabase | null> {
  if (opening) return opening;
  opening = new Promise<IDBDatabase | null>((resolve) => {
    try {
      if (typeof indexedDB === "undefined") {
        resolve(null);
        return;
      }
      const request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  }).then((db) => {
    // A failed open is tried again at the next call.
    if (db === null) opening = null;
    return db;
  });
  return opening;
}

/** Stores the value under the key, or removes the key for null; true once it is on disk. */
export async function writeDurable(key: string, value: unknown): Promise<boolean> {
  const db = await database();
  if (!db) return false;
  return await new Promise<boolean>((resolve) => {
    try {
      const transaction = db.transaction(STORE, "readwrite", { durability: "strict" });
      const store = transaction.objectStore(STORE);
      if (value === null) store.delete(key);
      else store.put(JSON.stringify(value), key);
      transaction.oncomplete = () => resolve(true);
      transaction.onerror = () => resolve(false);
      transaction.onabort = () => resolve(false);
    } catch {
      resolve(false);
    }
  });
}

/** The parsed value of the key, or null when it is absent, unreadable or the database is not there. */
export async function readDurable(key: string): Promise<unknown> {
  const db = await database();
  if (!db) return null;
  return await new Promise<unknown>((resolve) => {
    try {
      const request = db.transaction(STORE, "readonly").objectStore(STORE).get(key);
      request.onsuccess = () => {
        try {
          resolve(typeof request.result === "string" ? JSON.parse(request.result) : null);
        } catch {
          resolve(null);
        }
      };
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}
