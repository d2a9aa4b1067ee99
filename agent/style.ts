// The panel's rules, carried as a style element like the workbench's own: a linked
// stylesheet of a lazily loaded chunk is refused by the desktop window's scheme.
import panelCss from './panel.css?inline';

export function installPanelStyle(): void {
  if (typeof document === 'undefined' || document.getElementById('mirelto-agent-style')) return;
  const style = document.createElement('style');
  style.id = 'mirelto-agent-style';
  style.textContent = panelCss;
  document.head.appendChild(style);
}
