// The colour theme: the system's choice, or light or dark forced on the root element.
export type ThemeChoice = 'system' | 'light' | 'dark';

export function applyTheme(theme: unknown): void {
  if (typeof document === 'undefined') return;
  const root = document.documentElement;
  if (theme === 'light' || theme === 'dark') root.dataset.theme = theme;
  else delete root.dataset.theme;
}
