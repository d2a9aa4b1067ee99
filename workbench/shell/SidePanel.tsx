// A side panel at the right of the workspace with a grip on its left edge; its
// width is a preference, clamped to the panel's range and saved when it changed.
import { useRef, useState, type ReactElement, type ReactNode } from 'react';
import { prefsStore, savePrefs } from '../prefs/prefsStore';
import { usePrefs } from './hooks';
import { beginResize, clampWidth } from './resize';

export type PanelKind = 'inspector' | 'preview' | 'agent';

const RANGE: Record<PanelKind, [number, number]> = {
  inspector: [300, 760],
  preview: [300, 760],
  agent: [320, 760],
};

function storedWidth(kind: PanelKind, prefs: ReturnType<typeof prefsStore.getState>): number {
  return kind === 'agent' ? prefs.agent.width : kind === 'inspector' ? prefs.sidebar.inspector : prefs.sidebar.preview;
}

function saveWidth(kind: PanelKind, width: number): void {
  const prefs = prefsStore.getState();
  if (kind === 'agent') void savePrefs({ agent: { ...prefs.agent, width } });
  else void savePrefs({ sidebar: { ...prefs.sidebar, [kind]: width } });
}

export function SidePanel({ kind, label, children }: { kind: PanelKind; label?: string; children?: ReactNode }): ReactElement {
  const stored = usePrefs((s) => storedWidth(kind, s));
  const [min, max] = RANGE[kind];
  const [dragging, setDragging] = useState<number | null>(null);
  const grip = useRef<HTMLDivElement>(null);
  const width = clampWidth(dragging ?? (Number.isFinite(stored) ? stored : min), min, max);
  return (
    <aside className="wb-side" style={{ width }} aria-label={label} data-panel={kind}>
      <div
        ref={grip}
        className="wb-grip"
        role="separator"
        aria-orientation="vertical"
        aria-valuemin={min}
        aria-valuemax={max}
        aria-valuenow={width}
        onPointerDown={(e) => {
          if (!grip.current) return;
          beginResize(e.nativeEvent, grip.current, {
            start: width,
            min,
            max,
            onWidth: setDragging,
            onDone: (w, changed) => {
              setDragging(null);
              if (changed) saveWidth(kind, w);
            },
          });
        }}
      />
      {children}
    </aside>
  );
}
