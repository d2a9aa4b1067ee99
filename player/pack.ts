// Text that the build packs with a dictionary (style rules), expanded once at start.

/**
 * Expands packed text. `entries` lists, separated by `separator`, a code character followed by the text it stands
 * for; an entry may use the codes of the entries before it, so they are expanded from the last to the first.
 */
export function unpack(text: string, entries: string, separator: string): string {
  const list = entries ? entries.split(separator) : [];
  for (let k = list.length - 1; k >= 0; k--) text = text.split(list[k][0]).join(list[k].slice(1));
  return text;
}
