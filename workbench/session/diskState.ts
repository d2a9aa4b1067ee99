// What the session knows of a document's file on disk: the content it last read
// or wrote, so a save never silently overwrites what another program wrote since,
// and a document whose file changed is reloaded or flagged.
import type { DiskInfo } from '../host/host';

/** The file as this editor last read or wrote it. */
export interface DiskStamp {
  sha256: string;
  size: number;
}

/**
 * What the bar above a document says about its file:
 * - changed: another program changed it while the document has unsaved edits;
 * - missing: it was deleted or moved away (Save writes it back);
 * - reloaded: it changed while the document was clean, and was read again.
 */
export type DiskAlert = { kind: 'changed'; sha256: string } | { kind: 'missing' } | { kind: 'reloaded' };

export type DiskComparison = 'same' | 'changed' | 'missing';

function hex(bytes: ArrayBuffer): string {
  let out = '';
  for (const b of new Uint8Array(bytes)) out += b.toString(16).padStart(2, '0');
  return out;
}

/** The stamp of a text as the host writes it (UTF-8, bytes unchanged). */
export async function stampOf(text: string): Promise<DiskStamp> {
  const bytes = new TextEncoder().encode(text);
  return { sha256: hex(await crypto.subtle.digest('SHA-256', bytes)), size: bytes.length };
}

/** Compares the file's current state with the stamp. Only content counts: a file touched but unchanged is the same. */
export function compareDisk(stamp: DiskStamp | null, info: DiskInfo | null): DiskComparison {
  if (info === null) return 'missing';
  if (stamp === null) return 'same';
  return info.size === stamp.size && info.sha256 === stamp.sha256 ? 'same' : 'changed';
}
