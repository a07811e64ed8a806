const HEX_DIGITS = "0123456789abcdef";

/** A new random (version 4) identifier. */
export function randomUuid(): string {
  const crypto = globalThis.crypto;
  if (typeof crypto?.randomUUID === "function") return crypto.randomUUID();
  if (typeof crypto?.getRandomValues !== "function") {
    throw new Error("randomUuid: no cryptographically secure random source available");
  }
  // One random byte per digit; its low four bits are uniform.
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  let next = 0;
  return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (slot) => {
    const r = bytes[next++] & 0x0f;
    return HEX_DIGITS[slot === "x" ? r : (r & 3) | 8];
  });
}

const MASK_64 = (1n << 64n) - 1n;
const FNV_OFFSET_BASIS = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const SECOND_SEED = 0x9e3779b97f4a7c15n;

// FNV-1a over whole UTF-16 code units, not bytes.
function fnv1a64(name: string, seed: bigint): bigint {
  let hash = (FNV_OFFSET_BASIS ^ seed) & MASK_64;
  for (let i = 0; i < name.length; i++) {
    hash ^= BigInt(name.charCodeAt(i));
    hash = (hash * FNV_PRIME) & MASK_64;
  }
  return hash;
}

/** A name-based identifier: the same name gives the same identifier on every device. */
export function deterministicUuid(name: string): string {
  const value = (fnv1a64(name, 0n) << 64n) | fnv1a64(name, SECOND_SEED);
  const digits = value.toString(16).padStart(32, "0").split("");
  digits[12] = "5";
  digits[16] = HEX_DIGITS[(parseInt(digits[16], 16) & 3) | 8];
  const hex = digits.join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The shared id of a template's occurrence on a calendar day "YYYY-MM-DD". */
export function classInstanceId(templateId: string, date: string): string {
  return deterministicUuid(`gym-class-instance:${templateId}:${date}`);
}

/** Whether an id was made by `deterministicUuid`, so another device can make the same one. */
export function isNameBasedId(id: string): boolean {
  return id.length === 36 && id[14] === "5";
}
