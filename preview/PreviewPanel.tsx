// The preview tab: the played course in a sandboxed frame with the bridge, the bar
// (restart, language, "Apply changes", key warning) and the side panel of tabs.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { useStore } from 'zustand';
import { courseLanguages, findNode, pickText } from '../course/model';
import { frameMessage, postFrameMessage, readFrameMessage, type AiResultMessage } from '../player/frameMessages';
import { getHost } from '../workbench/host/host';
import { docOps } from '../workbench/session/documentStore';
import { openModal } from '../workbench/session/uiStore';
import { SidePanel } from '../workbench/shell/SidePanel';
import { useDoc, usePrefs, useT, useUi } from '../workbench/shell/hooks';
import { buildPreviewDocument, type PreviewTheme } from './bridge';
import { currentState, previewOps, previewStore, type PlayerState } from './previewStore';
import { relayPlayerRequest, stepBetween } from './relay';
import { PreviewSide } from './PreviewSide';

let template: Promise<string> | null = null;

/** The player template, loaded the first time a preview needs it. */
export function playerTemplate(): Promise<string> {
  template ??= import('../player/generated/template').then((m) => m.PLAYER_TEMPLATE);
  return template;
}

// The preferences open by themselves once per run when the preview shows without a key.
let prefsOffered = false;

/** Handles one message of the preview frame. Exported for the tests of the message rules. */
export async function handleFrameMessage(
  data: unknown,
  played: unknown,
  doc: string | null,
  reply: (message: AiResultMessage) => void,
): Promise<void> {
  const m = readFrameMessage(data);
  if (!m) return;
  if (m.mirelto === 'state') {
    let next: unknown;
    try {
      next = JSON.parse(m.state);
    } catch {
      return;
    }
    if (!next || typeof next !== 'object' || Array.isArray(next)) return;
    const state = next as PlayerState;
    previewOps.record(state, stepBetween(played, currentState(), state));
  } else if (m.mirelto === 'screen') {
    previewOps.setScreen({ cover: m.cover, reviewing: m.reviewing });
  } else if (m.mirelto === 'ai') {
    const answer = await relayPlayerRequest(played, currentState(), m.body, { doc, forced: previewStore.getState().forced });
    reply(frameMessage('ai-result', { id: m.id, status: answer.status, json: answer.json }));
  }
}

function PlayerFrame({ played, doc }: { played: unknown; doc: string | null }): ReactElement {
  const t = useT();
  const reload = useStore(previewStore, (s) => s.reload);
  const lang = useStore(previewStore, (s) => s.lang);
  const hasKey = usePrefs((s) => s.hasKey);
  const theme = usePrefs((s) => s.theme);
  const frame = useRef<HTMLIFrameElement>(null);
  // The address of the built document and the restart it was built for.
  const [built, setBuilt] = useState<{ src: string; reload: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The theme at build time; later changes travel as messages.
  const themeRef = useRef<PreviewTheme>(theme);
  themeRef.current = theme;

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const html = buildPreviewDocument(await playerTemplate(), played, {
          seed: previewStore.getState().seed,
          lang,
          manualJudges: !hasKey,
          theme: themeRef.current,
        });
        const address = await getHost().frameDocument(html);
        if (live) {
          setBuilt({ src: address, reload });
          setError(null);
        }
      } catch (e) {
        if (live) setError(e instanceof Error ? e.message : String(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [played, reload, lang, hasKey]);

  useEffect(() => {
    postFrameMessage(frame.current?.contentWindow, frameMessage('theme', { theme }));
  }, [theme]);

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const win = frame.current?.contentWindow;
      if (!win || event.source !== win) return;
      void handleFrameMessage(event.data, played, doc, (message) => postFrameMessage(win, message));
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [played, doc]);

  if (error) return <div className="wb-placeholder pv-error">{error}</div>;
  // A restart makes a new frame; until its document is built, none shows.
  if (!built || built.reload !== reload) return <div className="pv-frame pv-frame-wait" />;
  return (
    <iframe
      key={built.reload}
      ref={frame}
      className="pv-frame"
      title={t('preview.title')}
      sandbox="allow-scripts allow-popups allow-forms allow-modals allow-popups-to-escape-sandbox"
      src={built.src}
    />
  );
}

function Showing({ course }: { course: unknown }): ReactElement | null {
  const t = useT();
  const state = useStore(previewStore, (s) => currentState(s));
  const screen = useStore(previewStore, (s) => s.screen);
  const canvasLang = useDoc((s) => s.canvasLang);
  if (!state || screen.cover) return null;
  const id = screen.reviewing ?? (typeof state.currentId === 'string' ? state.currentId : null);
  if (id === null) return <span className="pv-showing muted">{t('preview.finished')}</span>;
  const node = findNode(course, id);
  const title = node ? pickText(node.title, canvasLang) : '';
  return (
    <span className="pv-showing">
      <span className="muted">{t('preview.showing')}</span>{' '}
      <button
        type="button"
        className="pv-chip mono"
        disabled={!node}
        title={`${title} — ${t('preview.showInGraph')}`}
        onClick={() => docOps.reveal({ node: id })}
      >
        {id}
      </button>
    </span>
  );
}

export function PreviewPanel(): ReactElement {
  const t = useT();
  const course = useDoc((s) => s.course);
  const docId = useDoc((s) => s.docId);
  const [played, setPlayed] = useState<unknown>(course);
  const lang = useStore(previewStore, (s) => s.lang);
  const forcedCount = useStore(previewStore, (s) => Object.keys(s.forced).length);
  const hasKey = usePrefs((s) => s.hasKey);
  const loaded = usePrefs((s) => s.loaded);
  const side = useUi((s) => s.previewSide);
  const languages = useMemo(() => courseLanguages(course), [course]);

  useEffect(() => {
    if (loaded && !hasKey && !prefsOffered) {
      prefsOffered = true;
      openModal('prefs');
    }
  }, [loaded, hasKey]);

  const apply = useCallback(() => {
    previewOps.reloadFromCurrent();
    setPlayed(course);
  }, [course]);

  return (
    <div className="pv-panel" data-preview="">
      <div className="pv-main">
        <div className="pv-bar">
          <button type="button" className="btn pv-restart" onClick={() => previewOps.restart()}>
            ↺ {t('preview.restart')}
          </button>
          <Showing course={course} />
          <label className="pv-lang">
            <span className="muted">{t('preview.lang')}</span>
            <select className="wb-select" value={lang ?? ''} onChange={(e) => previewOps.setLang(e.target.value === '' ? null : e.target.value)}>
              <option value="">{t('preview.langAuto')}</option>
              {languages.map((l) => (
                <option key={l} value={l}>
                  {l}
                </option>
              ))}
            </select>
          </label>
          {course !== played && (
            <button type="button" className="btn primary pv-apply" title={t('preview.reloadHint')} onClick={apply}>
              ⟳ {t('preview.reload')}
            </button>
          )}
          <span className="wb-spacer" />
          {!hasKey && (
            <span className="pv-nokey">
              {t('preview.noKey')}{' '}
              <button type="button" className="link" onClick={() => openModal('prefs')}>
                {t('preview.configure')}
              </button>
            </span>
          )}
          {forcedCount > 0 && <span className="pill pv-forced">{t('preview.forcedMode')}</span>}
        </div>
        <PlayerFrame played={played} doc={docId} />
      </div>
      {side && (
        <SidePanel kind="preview" label={t('tab.preview')}>
          <PreviewSide played={played} course={course} />
        </SidePanel>
      )}
    </div>
  );
}
