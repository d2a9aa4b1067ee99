// The toolbar: file, history, edit and app groups always; views, map and the
// panel toggles once a document is open.
import type { KeyboardEvent, ReactElement } from 'react';
import { useStore } from 'zustand';
import { courseLanguages } from '../../course/model';
import { displayShortcut } from '../prefs/i18n';
import { docOps } from '../session/documentStore';
import { newCourseFlow, openCourseFlow, saveCourseFlow } from '../session/flows';
import { openModal } from '../session/uiStore';
import {
  actionRegistry,
  agentCommand,
  historyCommand,
  problemsCommand,
  runAction,
  sidebarCommand,
  type PluggableAction,
} from './actions';
import { useDoc, useT, useUi } from './hooks';
import { Icon } from './icons';

function tip(text: string, shortcut?: string): string {
  return shortcut ? `${text} (${displayShortcut(shortcut)})` : text;
}

interface ButtonProps {
  id: string;
  icon: string;
  label: string;
  shortcut?: string;
  disabled?: boolean;
  pressed?: boolean;
  className?: string;
  onClick: () => void;
}

function ToolButton({ id, icon, label, shortcut, disabled, pressed, className, onClick }: ButtonProps): ReactElement {
  return (
    <button
      type="button"
      className={`wb-btn${className ? ' ' + className : ''}`}
      data-action={id}
      title={tip(label, shortcut)}
      aria-label={label}
      aria-pressed={pressed === undefined ? undefined : pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} />
    </button>
  );
}

/** Left and Right move the focus to the previous or next enabled control of the toolbar (a selector keeps its own arrows). */
function moveAlong(e: KeyboardEvent<HTMLDivElement>): void {
  if ((e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') || e.altKey || e.ctrlKey || e.metaKey) return;
  if (!(e.target instanceof HTMLButtonElement)) return;
  const controls = [...e.currentTarget.querySelectorAll<HTMLElement>('button:not(:disabled), select:not(:disabled)')];
  const at = controls.indexOf(e.target);
  if (at < 0) return;
  e.preventDefault();
  controls[(at + (e.key === 'ArrowRight' ? 1 : -1) + controls.length) % controls.length].focus();
}

const Divider = () => <span className="wb-divider" aria-hidden="true" />;

export function ProblemsBadge(): ReactElement | null {
  const t = useT();
  const diagnostics = useDoc((s) => s.diagnostics);
  const open = useUi((s) => s.bottom === 'problems');
  if (!diagnostics) return null;
  const { errors, warnings } = diagnostics;
  return (
    // The name comes from the content, so that it holds the counts the badge shows: "Problems: Errors 1 Warnings 2".
    <button type="button" className="wb-badge" data-action="problems" title={tip(t('problems.title'), '⇧⌘M')} aria-pressed={open} onClick={problemsCommand}>
      <span className="wb-sr">{t('problems.title')}: </span>
      {errors > 0 && (
        <span className="err">
          <span aria-hidden="true">✖ </span>
          <span className="wb-sr">{t('problems.error')} </span>
          {errors}
        </span>
      )}
      {warnings > 0 && (
        <span className="warn">
          <span aria-hidden="true">⚠ </span>
          <span className="wb-sr">{t('problems.warning')} </span>
          {warnings}
        </span>
      )}
      {errors === 0 && warnings === 0 && (
        <span className="ok">
          <span aria-hidden="true">✓</span>
          <span className="wb-sr">{t('problems.clean')}</span>
        </span>
      )}
    </button>
  );
}

export function Toolbar(): ReactElement {
  const t = useT();
  const hasDoc = useDoc((s) => s.course != null);
  const canUndo = useDoc((s) => s.course != null && s.past.length > 0);
  const canRedo = useDoc((s) => s.course != null && s.future.length > 0);
  const tab = useDoc((s) => s.tab);
  const course = useDoc((s) => s.course);
  const canvasLang = useDoc((s) => s.canvasLang);
  const selection = useDoc((s) => s.selection);
  const ui = useUi((s) => s);
  const registered = useStore(actionRegistry, (s) => s.names);
  const has = (name: PluggableAction) => registered.has(name);
  const onMap = hasDoc && tab === 'canvas';
  const nodesSelected = selection.nodes.length > 0;
  const langs = hasDoc ? courseLanguages(course) : [];
  const sidebarPressed = ui.agent || (tab === 'preview' ? ui.previewSide : ui.inspector);

  return (
    <header>
      {/* Tab reaches every control; Left and Right also move along them, as in any toolbar. */}
      <div className="wb-toolbar" role="toolbar" aria-label={t('toolbar.label')} onKeyDown={moveAlong}>
        <div className="wb-group" data-group="file">
          <ToolButton id="new" icon="new" label={t('file.new')} shortcut="⌘N" onClick={() => newCourseFlow()} />
          <ToolButton id="open" icon="open" label={t('file.open')} shortcut="⌘O" onClick={() => void openCourseFlow()} />
          <ToolButton id="save" icon="save" label={t('file.save')} shortcut="⌘S" disabled={!hasDoc} onClick={() => void saveCourseFlow(false)} />
        </div>
        <Divider />
        <div className="wb-group" data-group="history">
          <ToolButton id="undo" icon="undo" label={t('edit.undo')} shortcut="⌘Z" disabled={!canUndo} onClick={() => historyCommand('undo')} />
          <ToolButton id="redo" icon="redo" label={t('edit.redo')} shortcut="⇧⌘Z" disabled={!canRedo} onClick={() => historyCommand('redo')} />
        </div>
        <Divider />
        <div className="wb-group" data-group="edit">
          <ToolButton id="insert" icon="insert" label={t('insert.button')} disabled={!hasDoc || !has('insert-palette')} onClick={() => runAction('insert-palette')} />
          <ToolButton id="cut" icon="cut" label={t('edit.cut')} shortcut="⌘X" disabled={!onMap || !nodesSelected || !has('cut')} onClick={() => runAction('cut')} />
          <ToolButton id="copy" icon="copy" label={t('edit.copy')} shortcut="⌘C" disabled={!onMap || !nodesSelected || !has('copy')} onClick={() => runAction('copy')} />
          <ToolButton id="paste" icon="paste" label={t('edit.paste')} shortcut="⌘V" disabled={!onMap || !has('paste')} onClick={() => runAction('paste')} />
          <ToolButton
            id="delete"
            icon="delete"
            label={t('edit.delete')}
            shortcut="⌫"
            className="danger"
            disabled={!onMap || (!nodesSelected && selection.edge === null) || !has('delete')}
            onClick={() => runAction('delete')}
          />
        </div>
        {hasDoc && (
          <>
            <Divider />
            <div className="wb-group" data-group="views">
              <div className="wb-seg" role="group">
                {(
                  [
                    ['canvas', 'tab.canvas', '⌘M'],
                    ['json', 'tab.json', '⌘J'],
                    ['preview', 'tab.preview', '⌘P'],
                  ] as const
                ).map(([id, key, shortcut]) => (
                  <button key={id} type="button" data-view={id} aria-pressed={tab === id} title={tip(t(key), shortcut)} onClick={() => docOps.setTab(id)}>
                    {t(key)}
                  </button>
                ))}
              </div>
            </div>
            <Divider />
            <div className="wb-group" data-group="map">
              <select
                className="wb-select"
                title={t('canvas.langHint')}
                aria-label={t('canvas.langHint')}
                value={langs.includes(canvasLang) ? canvasLang : ''}
                onChange={(e) => docOps.setCanvasLang(e.target.value)}
              >
                {!langs.includes(canvasLang) && <option value="">{canvasLang}</option>}
                {langs.map((l) => (
                  <option key={l} value={l}>
                    {l}
                  </option>
                ))}
              </select>
              <ToolButton id="layout" icon="layout" label={t('canvas.layout')} shortcut="⇧⌘L" onClick={() => docOps.requestLayout()} />
              <ProblemsBadge />
            </div>
          </>
        )}
        <Divider />
        <div className="wb-group" data-group="app">
          <ToolButton id="prefs" icon="prefs" label={t('prefs.title')} shortcut="⌘," onClick={() => openModal('prefs')} />
          <ToolButton id="help" icon="help" label={t('help.title')} onClick={() => openModal('help')} />
        </div>
        {hasDoc && (
          <>
            <span className="wb-spacer" />
            <div className="wb-group" data-group="end">
              <ToolButton id="sidebar" icon="sidebar" label={t('sidebar.toggle')} shortcut="⌥⌘0" pressed={sidebarPressed} onClick={sidebarCommand} />
              <ToolButton id="agent" icon="agent" label={t('agent.title')} shortcut="⇧⌘A" className="accent" pressed={ui.agent} onClick={agentCommand} />
            </div>
          </>
        )}
      </div>
    </header>
  );
}
