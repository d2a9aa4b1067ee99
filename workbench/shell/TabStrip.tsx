// The strip of open documents: names (with the folder when two files share a
// name), the dirty dot, close, middle click and drag to reorder.
import { useEffect, useRef, useState, type DragEvent, type ReactElement } from 'react';
import { displayShortcut } from '../prefs/i18n';
import { activateDocument, documentState, moveDocumentTab } from '../session/documentSet';
import { isDirty } from '../session/documentStore';
import { closeTabFlow, displayName, newCourseFlow } from '../session/flows';
import { useDoc, useDocSet, useT } from './hooks';

export const TAB_DRAG_TYPE = 'application/mirelto-tab';

export interface TabInfo {
  id: string;
  name: string;
  folder: string | null;
  path: string | null;
  dirty: boolean;
}

function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

function folderName(path: string): string | null {
  const parts = path.split(/[\\/]/).filter((p, i, all) => p !== '' || i === all.length - 1);
  return parts.length >= 2 ? parts[parts.length - 2] : null;
}

/** The tabs' labels; a folder is added where two open files share a file name. */
export function tabInfos(order: readonly string[]): TabInfo[] {
  const rows = order.map((id) => {
    const s = documentState(id);
    const path = s?.path ?? null;
    return {
      id,
      name: s ? displayName(s) : id,
      path,
      dirty: s ? isDirty(s) : false,
      file: path ? fileName(path) : null,
    };
  });
  return rows.map(({ file, ...row }) => {
    const shared = file !== null && rows.some((o) => o.id !== row.id && o.file === file);
    return { ...row, folder: shared && row.path ? folderName(row.path) : null };
  });
}

export function TabStrip(): ReactElement {
  const t = useT();
  const order = useDocSet((s) => s.order);
  useDocSet((s) => s.parked);
  const live = useDoc((s) => s.docId);
  // Re-render on changes of the live document (name, dirty state).
  useDoc((s) => s.course);
  useDoc((s) => s.savedCourse);
  useDoc((s) => s.path);
  const [drop, setDrop] = useState<{ id: string; after: boolean } | null>(null);
  const tabs = tabInfos(order);
  const strip = useRef<HTMLDivElement>(null);

  // With many tabs in a narrow window the strip scrolls: keep the active one in view.
  useEffect(() => {
    if (!live || !strip.current) return;
    const active = [...strip.current.querySelectorAll<HTMLElement>('[data-doc]')].find((el) => el.dataset.doc === live);
    // (jsdom, under the unit tests, has no layout and no scrollIntoView.)
    active?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [live, order]);

  const dropSide = (e: DragEvent<HTMLElement>): boolean => {
    const box = e.currentTarget.getBoundingClientRect();
    return e.clientX > box.left + box.width / 2;
  };

  // The tab list owns the tabs alone; each tab's close button stands beside it in the strip
  // (a button inside a tab, or among a tab list's children, is not allowed).
  const tabId = (id: string) => `wb-doc-tab-${id.replace(/[^\w-]/g, '_')}`;
  const focusTab = (from: HTMLElement, step: number | 'first' | 'last') => {
    const all = [...(strip.current?.querySelectorAll<HTMLElement>('[role="tab"]') ?? [])];
    const at = all.indexOf(from);
    const to = step === 'first' ? 0 : step === 'last' ? all.length - 1 : (at + step + all.length) % all.length;
    all[to]?.focus();
  };

  return (
    <div className="wb-tabs" ref={strip}>
      <div role="tablist" aria-label={t('tabs.label')} aria-owns={tabs.map((tab) => tabId(tab.id)).join(' ')} />
      {tabs.map((tab) => {
        const active = tab.id === live;
        const closeLabel = `${t('tabs.close')}: ${tab.name}`;
        const drop_ = drop?.id === tab.id ? (drop.after ? ' drop-after' : ' drop-before') : '';
        return (
          <div
            key={tab.id}
            className={`wb-tab-slot${active ? ' active' : ''}${tab.dirty ? ' dirty' : ''}${drop_}`}
            onMouseDown={(e) => {
              if (e.button === 1) e.preventDefault();
            }}
            onAuxClick={(e) => {
              if (e.button === 1) {
                e.preventDefault();
                void closeTabFlow(tab.id);
              }
            }}
            onDragOver={(e) => {
              if (!e.dataTransfer.types.includes(TAB_DRAG_TYPE)) return;
              e.preventDefault();
              e.dataTransfer.dropEffect = 'move';
              const after = dropSide(e);
              if (drop?.id !== tab.id || drop.after !== after) setDrop({ id: tab.id, after });
            }}
            onDragLeave={() => setDrop(null)}
            onDrop={(e) => {
              const moved = e.dataTransfer.getData(TAB_DRAG_TYPE);
              setDrop(null);
              if (!moved) return;
              e.preventDefault();
              moveDocumentTab(moved, tab.id, dropSide(e));
            }}
          >
            <div
              id={tabId(tab.id)}
              role="tab"
              tabIndex={0}
              aria-selected={active}
              data-doc={tab.id}
              className={`wb-tab${active ? ' active' : ''}${tab.dirty ? ' dirty' : ''}${drop_}`}
              title={tab.path ?? t('file.untitledHint', { name: tab.name })}
              draggable
              onClick={() => activateDocument(tab.id)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') {
                  e.preventDefault();
                  activateDocument(tab.id);
                } else if (e.key === 'ArrowRight' || e.key === 'ArrowLeft' || e.key === 'Home' || e.key === 'End') {
                  e.preventDefault();
                  focusTab(e.currentTarget, e.key === 'Home' ? 'first' : e.key === 'End' ? 'last' : e.key === 'ArrowRight' ? 1 : -1);
                }
              }}
              onDragStart={(e) => {
                e.dataTransfer.setData(TAB_DRAG_TYPE, tab.id);
                e.dataTransfer.effectAllowed = 'move';
              }}
              onDragEnd={() => setDrop(null)}
            >
              <span className="wb-tab-name">{tab.name}</span>
              {tab.folder && <span className="wb-tab-folder">{tab.folder}</span>}
            </div>
            <button
              type="button"
              className="wb-tab-close"
              title={`${t('tabs.close')} (${displayShortcut('⌘W')})`}
              aria-label={closeLabel}
              onClick={() => void closeTabFlow(tab.id)}
            >
              <span className="dot" />
              <span className="x" aria-hidden="true">×</span>
            </button>
          </div>
        );
      })}
      <button
        type="button"
        className="wb-tab-new"
        title={`${t('file.new')} (${displayShortcut('⌘N')})`}
        aria-label={t('file.new')}
        onClick={() => newCourseFlow()}
      >
        +
      </button>
    </div>
  );
}
