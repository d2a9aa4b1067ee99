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
import { buildPreviewDocument, previewBoot, seedText, type PreviewTheme } from './bridge';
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

/** What the frame shows: its document and what that document was built for. */
interface Shown {
  src: string;
  /** Counts frame elements: a new one for every restart. */
  frame: number;
  reload: number;
  played: unknown;
  lang: string | null;
  hasKey: boolean;
  /** Its document has loaded, so its bridge listens. */
  loaded: boolean;
  /** Counts the edited courses posted to the running player. */
  replays: number;
}

function PlayerFrame({ played, doc }: { played: unknown; doc: string | null }): ReactElement {
  const t = useT();
  const reload = useStore(previewStore, (s) => s.reload);
  const lang = useStore(previewStore, (s) => s.lang);
  const hasKey = usePrefs((s) => s.hasKey);
  const theme = usePrefs((s) => s.theme);
  const frame = useRef<HTMLIFrameElement>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The theme at build time; later changes travel as messages.
  const themeRef = useRef<PreviewTheme>(theme);
  themeRef.current = theme;

  // "Apply changes" (only the played course differs from the loaded frame's) is played by the running
  // player, which starts over from the seed: no new page to build, load and boot. Decided while
  // rendering, so the frame is never taken down for it.
  let now = shown;
  if (now && now.loaded && now.reload !== reload && now.played !== played && now.lang === lang && now.hasKey === hasKey) {
    now = { ...now, reload, played, replays: now.replays + 1 };
    setShown(now);
  }
  const current = useRef(now);
  current.current = now;

  useEffect(() => {
    const s = current.current;
    if (!s || s.replays === 0) return;
    const boot = JSON.stringify(previewBoot(s.played, { lang: s.lang, manualJudges: !s.hasKey }));
    postFrameMessage(frame.current?.contentWindow, frameMessage('course', { boot, seed: seedText(previewStore.getState().seed) }));
  }, [now?.replays]);

  useEffect(() => {
    const s = current.current;
    if (s && s.reload === reload && s.played === played && s.lang === lang && s.hasKey === hasKey) return;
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
          setShown((old) => ({
            src: address,
            frame: (old?.frame ?? 0) + (old && old.reload === reload ? 0 : 1),
            reload,
            played,
            lang,
            hasKey,
            loaded: false,
            replays: 0,
          }));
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
  if (!now || now.reload !== reload) return <div className="pv-frame pv-frame-wait" />;
  const src = now.src;
  return (
    <iframe
      key={now.frame}
      ref={frame}
      className="pv-frame"
      title={t('preview.title')}
      sandbox="allow-scripts allow-popups allow-forms allow-modals allow-popups-to-escape-sandbox"
      src={src}
      onLoad={() => setShown((s) => (s && s.src === src && !s.loaded ? { ...s, loaded: true } : s))}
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
