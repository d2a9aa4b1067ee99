// The workbench frame: toolbar, tab strip, stage with side panels, problems
// panel, dialogs, and the window-wide keyboard handling.
import { Suspense, useEffect, type ReactElement } from 'react';
import { useStore } from 'zustand';
import { getHost } from '../host/host';
import { openModal } from '../session/uiStore';
import { AskDialog } from './AskDialog';
import { HelpDialog } from './HelpDialog';
import { useDoc, useT, useUi } from './hooks';
import { Modal } from './Modal';
import { handleKeyDown } from './keyboard';
import { NoticeBar } from './NoticeBar';
import { ProblemsPanel } from './ProblemsPanel';
import { ComingLater, Stage, stageViews } from './Stage';
import { TabStrip } from './TabStrip';
import { Toolbar } from './Toolbar';
import { Welcome } from './Welcome';
import { dialogViews } from './dialogs';
import { resizeStore } from './resize';
import { SidePanel } from './SidePanel';
import { displayName } from '../session/flows';

function Workspace(): ReactElement {
  const t = useT();
  const tab = useDoc((s) => s.tab);
  const ui = useUi((s) => s);
  const Inspector = useStore(stageViews, (s) => s.inspector);
  const showInspector = tab !== 'preview' && !ui.agent && ui.inspector && Inspector;
  return (
    <div className="wb-workspace">
      <Stage />
      {showInspector && (
        <SidePanel kind="inspector" label={t('insp.panel')}>
          <Suspense fallback={<div className="wb-placeholder">…</div>}>
            <Inspector />
          </Suspense>
        </SidePanel>
      )}
    </div>
  );
}

function Dialogs(): ReactElement | null {
  const t = useT();
  const modal = useUi((s) => s.modal);
  const hasDoc = useDoc((s) => s.course != null);
  const views = useStore(dialogViews, (s) => s);
  if (modal === 'help') return <HelpDialog />;
  if (modal === 'prefs' || ((modal === 'languages' || modal === 'probe') && hasDoc)) {
    const View = views[modal];
    // A dialog's code may load on first use: nothing shows until it is there.
    if (View)
      return (
        <Suspense fallback={null}>
          <View />
        </Suspense>
      );
    const title = t(modal === 'prefs' ? 'prefs.title' : modal === 'languages' ? 'lang.title' : 'probe.title');
    return (
      <Modal title={title} onClose={() => openModal(null)}>
        <ComingLater name={title} id={modal} />
      </Modal>
    );
  }
  return null;
}

/** The page's level-one heading while a course is open (the start page has its own): read, not shown. */
function CourseHeading(): ReactElement {
  const name = useDoc((s) => displayName(s));
  return <h1 className="wb-sr">{`${name} — Mirelto Graph Editor`}</h1>;
}

export function App(): ReactElement {
  const t = useT();
  const docId = useDoc((s) => s.docId);
  const bottom = useUi((s) => s.bottom);
  const agentOpen = useUi((s) => s.agent);
  const AgentPanel = useStore(dialogViews, (s) => s.agent);
  const resizing = useStore(resizeStore, (s) => s.active);
  useEffect(() => {
    performance.mark('mirelto:first render');
    const native = getHost().kind === 'native';
    const onKey = (e: KeyboardEvent) => handleKeyDown(e, native);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div className={`wb-app${resizing ? ' resizing' : ''}`}>
      <Toolbar />
      <div className="wb-body">
        <main className="wb-main">
          <NoticeBar />
          {docId === null ? (
            <Welcome />
          ) : (
            <>
              <CourseHeading />
              <TabStrip />
              <Workspace key={docId} />
              {bottom === 'problems' && <ProblemsPanel />}
            </>
          )}
        </main>
        {agentOpen && docId !== null && AgentPanel && (
          <SidePanel kind="agent" label={t('agent.title')}>
            <Suspense fallback={<div className="wb-placeholder">…</div>}>
              <AgentPanel />
            </Suspense>
          </SidePanel>
        )}
      </div>
      <Dialogs />
      <AskDialog />
    </div>
  );
}
