// Markup helpers of the screens and step views: tags and the class prefix are written in one place.
export const CLASS_PREFIX = 'mirelto-player-';

/** Names given without the class prefix get it; modifiers (beginning with "-") stay as they are. */
export function classes(names: string): string {
  return names
    .split(' ')
    .filter(Boolean)
    .map((n) => (n[0] === '-' ? n : CLASS_PREFIX + n))
    .join(' ');
}

/** An element: its classes, inner markup, and further attributes written out with a leading space. */
export function el(tag: string, names: string, inner: string | number = '', attrs = ''): string {
  return '<' + tag + (names ? ' class="' + classes(names) + '"' : '') + attrs + '>' + inner + '</' + tag + '>';
}

/** A button that submits nothing, with the action the page dispatches on. */
export function button(names: string, action: string, inner: string, attrs = ''): string {
  return el('button', names, inner, ' type="button" data-action="' + action + '"' + attrs);
}
