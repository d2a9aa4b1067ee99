// The native menu's action strings and what each does; some are ignored while a dialog is open.
import { courseLanguages, NODE_TYPES } from '../../course/model';
import { cycleDocument } from '../session/documentSet';
import { documentStore, docOps } from '../session/documentStore';
import { closeTabFlow, newCourseFlow, openCourseFlow, saveCourseFlow } from '../session/flows';
import { openModal } from '../session/uiStore';
import {
  agentCommand,
  clearRecent,
  dialogOpen,
  hasDocument,
  historyCommand,
  isTextField,
  problemsCommand,
  runAction,
  sidebarCommand,
} from './actions';
import { sendMenuState } from './menuState';

const BLOCKED = new Set(['new', 'open', 'close-tab', 'next-tab', 'prev-tab']);

/** Carries out one menu action; resolves once its flow has finished, and never rejects. */
export async function dispatchMenu(action: string): Promise<void> {
  try {
    await runMenuAction(action);
  } catch (error) {
    console.error(`menu action "${action}" failed`, error);
  }
}

async function runMenuAction(action: string): Promise<void> {
  if (typeof action !== 'string') return;
  const blocked = BLOCKED.has(action) || action.startsWith('recent:');
  if (blocked && dialogOpen()) return;
  if (action.startsWith('recent:')) {
    const path = action.slice('recent:'.length);
    if (path !== '') await openCourseFlow(path);
    return;
  }
  if (action.startsWith('insert:')) {
    const type = action.slice('insert:'.length);
    if ((NODE_TYPES as readonly string[]).includes(type) && hasDocument()) runAction('insert', type);
    return;
  }
  if (action.startsWith('map-lang:')) {
    const code = action.slice('map-lang:'.length);
    const course = documentStore.getState().course;
    if (course != null && courseLanguages(course).includes(code)) docOps.setCanvasLang(code);
    sendMenuState(true);
    return;
  }
  switch (action) {
    case 'new':
      newCourseFlow();
      return;
    case 'open':
      await openCourseFlow();
      return;
    case 'save':
      await saveCourseFlow(false);
      return;
    case 'save-as':
      await saveCourseFlow(true);
      return;
    case 'close-tab':
      await closeTabFlow();
      return;
    case 'next-tab':
      cycleDocument(1);
      return;
    case 'prev-tab':
      cycleDocument(-1);
      return;
    case 'recent-clear':
      await clearRecent();
      return;
    case 'export-player':
      if (hasDocument()) runAction('export-player');
      return;
    case 'prefs':
      openModal('prefs');
      return;
    case 'help':
      openModal('help');
      return;
    case 'agent':
      agentCommand();
      return;
    case 'sidebar':
      sidebarCommand();
      return;
    case 'fit':
      docOps.fit();
      return;
    case 'layout':
      docOps.requestLayout();
      return;
    case 'problems':
      if (hasDocument()) problemsCommand();
      return;
    case 'tab-canvas':
      docOps.setTab('canvas');
      return;
    case 'tab-json':
      docOps.setTab('json');
      return;
    case 'tab-preview':
      docOps.setTab('preview');
      return;
    case 'undo':
    case 'redo':
      historyCommand(action);
      return;
    case 'duplicate':
      runAction('duplicate');
      return;
    case 'delete': {
      const el = typeof document === 'undefined' ? null : document.activeElement;
      if (hasDocument() && documentStore.getState().tab === 'canvas' && !dialogOpen() && !isTextField(el)) {
        runAction('delete');
      }
      return;
    }
    default:
      return;
  }
}
