// The insert palette under the toolbar's "Insert node" button: three groups of
// node types; click to insert, or drag onto the Map.
import { useEffect, useRef, type ReactElement } from 'react';
import { createRoot } from 'react-dom/client';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { NODE_TYPE_DESCRIPTIONS } from '../../course/model';
import { useT } from '../shell/hooks';
import { insertNode } from './commands';
import { NODE_DRAG_TYPE, PALETTE_GROUPS, TYPE_VISUALS } from './visuals';

export const paletteStore = createStore<{ open: boolean }>(() => ({ open: false }));

export function setPaletteOpen(open: boolean): void {
  if (paletteStore.getState().open !== open) paletteStore.setState({ open });
}

const BUTTON = '[data-action="insert"]';

function Palette(): ReactElement | null {
  const t = useT();
  const open = useStore(paletteStore, (s) => s.open);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (box.current?.contains(target) || target?.closest?.(BUTTON)) return;
      setPaletteOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setPaletteOpen(false);
    };
    document.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  if (!open) return null;
  const anchor = document.querySelector(BUTTON)?.getBoundingClientRect();
  const style = anchor ? { left: Math.max(4, anchor.left), top: anchor.bottom + 4 } : { left: 8, top: 48 };
  return (
    <div className="cv-palette" role="menu" aria-label={t('insert.button')} ref={box} style={style}>
      {PALETTE_GROUPS.map((group) => (
        <div className="cv-palette-group" key={group.key} role="group" aria-label={t(group.key)}>
          <div className="cv-palette-heading">{t(group.key)}</div>
          {group.types.map((type) => (
            <button
              key={type}
              type="button"
              role="menuitem"
              className="cv-palette-item"
              data-type={type}
              title={NODE_TYPE_DESCRIPTIONS[type]}
              draggable
              onClick={() => {
                setPaletteOpen(false);
                insertNode(type);
              }}
              onDragStart={(e) => {
                e.dataTransfer.setData(NODE_DRAG_TYPE, type);
                e.dataTransfer.effectAllowed = 'copy';
              }}
              onDragEnd={() => setPaletteOpen(false)}
            >
              {/* The type's colour drawn toward the text colour, so the glyph reads on the menu in either theme. */}
              <span className="cv-icon" style={{ color: `color-mix(in srgb, ${TYPE_VISUALS[type].color} 65%, var(--text))` }}>
                {TYPE_VISUALS[type].icon}
              </span>
              <span>{t('type.' + type)}</span>
            </button>
          ))}
        </div>
      ))}
      <div className="cv-palette-hint">{t('insert.hint')}</div>
    </div>
  );
}

let mounted = false;

/** Opens or closes the palette; it lives in a root of its own, made on first use. */
export function togglePalette(): void {
  if (!mounted && typeof document !== 'undefined') {
    const host = document.createElement('div');
    host.className = 'cv-palette-root';
    document.body.appendChild(host);
    createRoot(host).render(<Palette />);
    mounted = true;
  }
  setPaletteOpen(!paletteStore.getState().open);
}
