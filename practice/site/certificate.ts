// The practice server's certificate: made with openssl at the first run, kept in the practice data folder and never
// committed. The browser is told to trust it by the hash of its public key, and nothing else.
import { execFileSync } from "node:child_process";
import { createHash, X509Certificate } from "node:crypto";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

export interface Certificate {
  key: string;
  cert: string;
  /** Base64 of the SHA-256 of the public key's DER form, as the browser's key-hash trust list takes it. */
  spkiHash: string;
}

const VALID_DAYS = 30;

/** The names the certificate covers: every practice name under the reserved `.test` domain, and the loopback address. */
function subjectNames(hosts: string[]): string[] {
  const names = new Set<string>();
  for (const host of hosts) {
    names.add(host);
    names.add(`*.${host.split(".").slice(-2).join(".")}`);
    names.add(host.split(".").slice(-2).join("."));
  }
  return [...[...names].map((name) => `DNS:${name}`), "IP:127.0.0.1"];
}

export function practiceCertificate(folder: string, hosts: string[]): Certificate {
  const keyPath = join(folder, "practice-key.pem");
  const certPath = join(folder, "practice-cert.pem");
  const wanted = subjectNames(hosts);
  if (!existsSync(keyPath) || !existsSync(certPath) || !covers(readFileSync(certPath, "utf8"), wanted)) {
    mkdirSync(folder, { recursive: true });
    execFileSync(
      "openssl",
      [
        "req",
        "-x509",
        "-newkey",
        "ec",
        "-pkeyopt",
        "ec_paramgen_curve:prime256v1",
        "-nodes",
        "-keyout",
        keyPath,
        "-out",
        certPath,
        "-days",
        String(VALID_DAYS),
        "-subj",
        "/CN=Quorvane practice server",
        "-addext",
        `subjectAltName=${wanted.join(",")}`,
      ],
      { stdio: "ignore" },
    );
  }
  const cert = readFileSync(certPath, "utf8");
  const der = new X509Certificate(cert).publicKey.export({ type: "spki", format: "der" });
  return { key: readFileSync(keyPath, "utf8"), cert, spkiHash: createHash("sha256").update(der).digest("base64") };
}

/** Whether a kept certificate is still valid for a day and names every wanted host. */
function covers(pem: string, wanted: string[]): boolean {
  const certificate = new X509Certificate(pem);
  if (Date.parse(certificate.validTo) < Date.now() + 86_400_000) return false;
  const names = (certificate.subjectAltName ?? "").split(", ").map((name) => name.replace("IP Address:", "IP:"));
  return wanted.every((name) => names.includes(name));
}
