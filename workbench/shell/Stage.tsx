// The stage: the view chosen by the view switch. Views register themselves here
// when they exist; until then the stage says which view is still to come.
import { Suspense, useState, type ComponentType, type ReactElement, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { StageTab } from '../session/documentStore';
import { useDoc, useT } from './hooks';

export type StageView = ComponentType<Record<string, never>>;

/** The registered stage views and side panels; the canvas, JSON, preview and inspector plug in here. */
export const stageViews = createStore<Partial<Record<StageTab | 'inspector', StageView>>>(() => ({}));

export function registerStageView(tab: StageTab | 'inspector', view: StageView): void {
  stageViews.setState({ [tab]: view });
}

/** Says plainly that a view or dialog is not part of this version yet. */
export function ComingLater({ name, id }: { name: string; id: string }): ReactElement {
  const t = useT();
  return (
    <div className="wb-placeholder" data-placeholder={id}>
      {t('tab.comingLater', { name })}
    </div>
  );
}

function Placeholder({ tab }: { tab: StageTab }): ReactElement {
  const t = useT();
  const name = t(tab === 'canvas' ? 'tab.canvas' : tab === 'json' ? 'tab.json' : 'tab.preview');
  return <ComingLater name={name} id={tab} />;
}

// Views may be loaded on first use; meanwhile a muted ellipsis.
function Loading({ children }: { children: ReactNode }): ReactElement {
  return <Suspense fallback={<div className="wb-placeholder muted">…</div>}>{children}</Suspense>;
}

export function Stage(): ReactElement {
  const tab = useDoc((s) => s.tab);
  const views = useStore(stageViews, (s) => s);
  // The preview is kept alive, hidden, once it has been shown.
  const [previewShown, setPreviewShown] = useState(false);
  if (tab === 'preview' && !previewShown) setPreviewShown(true);
  const Canvas = views.canvas;
  const Json = views.json;
  const Preview = views.preview;
  return (
    <div className="wb-stage" data-tab={tab}>
      {tab === 'canvas' && <div className="wb-view">{Canvas ? <Loading><Canvas /></Loading> : <Placeholder tab="canvas" />}</div>}
      {tab === 'json' && <div className="wb-view">{Json ? <Loading><Json /></Loading> : <Placeholder tab="json" />}</div>}
      {(tab === 'preview' || previewShown) && (
        <div className="wb-view" hidden={tab !== 'preview'}>
          {Preview ? <Loading><Preview /></Loading> : <Placeholder tab="preview" />}
        </div>
      )}
    </div>
  );
}
