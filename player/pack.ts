// Text that the build packs (style rules, interface texts), expanded once at start.

/**
 * Expands packed text. `entries` lists, separated by `separator`, a code character followed by the text it stands
 * for; an entry may use the codes of the entries before it, so they are expanded from the last to the first.
 */
export function unpack(text: string, entries: string, separator: string): string {
  const list = entries ? entries.split(separator) : [];
  for (let k = list.length - 1; k >= 0; k--) text = text.split(list[k][0]).join(list[k].slice(1));
  return text;
}

/** Moves back the Devanagari that the build carried in a two-byte block (build.mjs, shiftText). */
export function unshift(text: string): string {
  return text.replace(/[\u0780-\u07ff]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0x180));
}
