// Style sheets travel as style elements, in effect before the first paint whatever
// the page's origin does with linked style sheets.
export function installStyle(id: string, css: string, before?: string): void {
  if (typeof document === 'undefined' || document.getElementById(id)) return;
  const style = document.createElement('style');
  style.id = id;
  style.textContent = css;
  const next = before ? document.getElementById(before) : null;
  if (next) next.before(style);
  else document.head.appendChild(style);
}
