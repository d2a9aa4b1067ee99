// The page style's class rules travel packed in the script and join the page's own style sheet at start.
import { CLASS_PREFIX } from './html';
import { unpack } from './pack';
import { STYLE_DICTIONARY, STYLE_RULES, STYLE_SEPARATOR } from './style-rules';

export const STYLE_ID = 'mirelto-player-style';
/** Stands for the class prefix inside the packed rules (a character no rule uses). */
export const PREFIX_MARK = '$';

/**
 * Adds the packed rules, one per line, at the end of the page's style sheet. Rules are inserted one by one, so the
 * rules already in the sheet (the theme variables) stay the same objects; a rule the browser cannot read is
 * skipped, as its parser would. Gives the number of rules added.
 */
export function installStyle(doc: Document = document, rules: string = unpack(STYLE_RULES, STYLE_DICTIONARY, STYLE_SEPARATOR)): number {
  const sheet = (doc.getElementById(STYLE_ID) as HTMLStyleElement | null)?.sheet;
  if (!sheet || !rules) return 0;
  let added = 0;
  for (const rule of rules.split('\n')) {
    try {
      sheet.insertRule(rule.split(PREFIX_MARK).join(CLASS_PREFIX), sheet.cssRules.length);
      added++;
    } catch {
      // Not understood by this browser.
    }
  }
  return added;
}
