// The agent panel at the right of the workbench: header, transcript, asks, plan
// bar and composer with the mode, model and selection controls.
import { useEffect, useLayoutEffect, useRef, useState, type ReactElement } from 'react';
import { useStore } from 'zustand';
import { getHost } from '../workbench/host/host';
import { currentLanguage, hasText, t as tt } from '../workbench/prefs/i18n';
import { useDoc, useT } from '../workbench/shell/hooks';
import { uiStore } from '../workbench/session/uiStore';
import { AskBlock } from './Asks';
import { groupSessions, operationLines, sessionTime, toolLabel, usageParts, type SessionGroup } from './labels';
import { Markdown } from './Markdown';
import {
  deleteSession,
  ensure,
  interrupt,
  loadSessions,
  loadUsage,
  newSession,
  panelStore,
  resume,
  retry,
  selectionText,
  send,
  sessionTitle,
  setEffort,
  setMode,
  setModel,
  toggleSelection,
  type Effort,
  type Item,
  type LiveBlock,
  type Mode,
  type PanelState,
} from './panelStore';
import { installPanelStyle } from './style';

installPanelStyle();

const usePanel = <T,>(select: (s: PanelState) => T): T => useStore(panelStore, select);

function Spinner(): ReactElement {
  return <span className="ag-spinner" aria-hidden="true" />;
}

// ---------------------------------------------------------------------------
// Transcript items.

function ToolRow({ item }: { item: Extract<Item, { kind: 'tool' }> }): ReactElement {
  const t = useT();
  const [open, setOpen] = useState(false);
  const { label, detail } = toolLabel(item.name, item.input);
  const bare = item.name.replace(/^mcp__mirelto__/, '');
  const todos = bare === 'TodoWrite' && Array.isArray((item.input as { todos?: unknown }).todos) ? ((item.input as { todos: { content?: string; activeForm?: string; status?: string }[] }).todos) : null;
  return (
    <div className={`ag-tool ${item.status}`} data-tool={bare}>
      <button className="ag-tool-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className={`ag-dot ${item.status}`} />
        <strong>{label}</strong>
        {detail && <span className="ag-tool-detail">{detail}</span>}
      </button>
      {todos && (
        <ul className="ag-todos">
          {todos.map((x, n) => (
            <li key={n}>
              <span className="ag-box">{x.status === 'completed' ? '✓' : x.status === 'in_progress' ? '◐' : ''}</span>
              {x.status === 'in_progress' ? x.activeForm ?? x.content : x.content}
            </li>
          ))}
        </ul>
      )}
      {open && !todos && (
        <div className="ag-tool-body">
          {bare === 'edit_course' || bare === 'replace_course' ? (
            <ul className="ag-ops">
              {operationLines(bare, item.input).map((l, n) => (
                <li key={n}>
                  <span className="ag-op-mark">{l.mark}</span> {l.text}
                </li>
              ))}
            </ul>
          ) : (
            <>
              <div className="ag-label">{t('agent.input')}</div>
              <pre className="ag-code">{JSON.stringify(item.input, null, 2)}</pre>
            </>
          )}
          {item.result !== undefined && item.result !== '' && (
            <>
              <div className="ag-label">{t('agent.result')}</div>
              <pre className={`ag-code${item.status === 'error' ? ' error' : ''}`}>{item.result}</pre>
            </>
          )}
        </div>
      )}
    </div>
  );
}

function noticeText(code: string, text: string): { title: string; detail: string } {
  const t = (k: string) => (hasText(k) ? tt(k) : '');
  if (code.startsWith('err.')) return { title: t(`agent.err.${code.slice(4)}`) || code, detail: text };
  if (code === 'rate_rejected' || code === 'rate_warning') {
    const when = text ? tt('agent.n.resets', { time: new Date(text).toLocaleTimeString(currentLanguage(), { hour: '2-digit', minute: '2-digit' }) }) : '';
    return { title: tt('agent.n.' + code, { when }), detail: '' };
  }
  if (code === 'interrupted') return { title: tt('agent.n.interrupted'), detail: '' };
  const title = t(`agent.n.${code}`);
  return title ? { title, detail: text } : { title: text, detail: '' };
}

function ItemView({ item }: { item: Item }): ReactElement | null {
  const t = useT();
  switch (item.kind) {
    case 'user':
      return (
        <div className="ag-user">
          <div className="ag-bubble">{item.text}</div>
          {item.context && (
            <div className="ag-context">
              <span aria-hidden="true">◎</span> {item.context}
            </div>
          )}
        </div>
      );
    case 'text':
      return <Markdown text={item.text} />;
    case 'thinking':
      return (
        <details className="ag-thinking">
          <summary>{t('agent.thought')}</summary>
          <div className="ag-thinking-text">{item.text}</div>
        </details>
      );
    case 'tool':
      return <ToolRow item={item} />;
    case 'notice': {
      const { title, detail } = noticeText(item.code, item.text);
      return (
        <div className={`ag-notice ${item.level}`} data-code={item.code}>
          <div>{title}</div>
          {detail && <div className="ag-notice-detail">{detail}</div>}
        </div>
      );
    }
    case 'divider':
      return <div className="ag-divider">{t('agent.compacted')}</div>;
    default:
      return null;
  }
}

function LiveView({ block }: { block: LiveBlock }): ReactElement | null {
  const t = useT();
  if (block.type === 'text') return block.text.trim() === '' ? null : <Markdown text={block.text} className="live" />;
  if (block.type === 'thinking')
    return (
      <details className="ag-thinking">
        <summary>{t('agent.thinking')}</summary>
        <div className="ag-thinking-text">{block.text}</div>
      </details>
    );
  return (
    <div className="ag-tool running">
      <div className="ag-tool-head">
        <span className="ag-dot running" />
        <strong>{toolLabel(block.name ?? '', {}).label}</strong>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Usage.

function UsageView({ compact }: { compact?: boolean }): ReactElement | null {
  const t = useT();
  const usage = usePanel((s) => s.usage);
  const state = usePanel((s) => s.usageState);
  const parts = usage ? usageParts(usage.text) : { windows: [], details: '' };
  const windows = (
    <div className="ag-usage-windows">
      {parts.windows.map((w, n) => (
        <div key={n} className="ag-usage-window">
          <div>{w.line}</div>
          {w.percent !== null && (
            <div className={`ag-bar${w.percent >= 90 ? ' full' : w.percent >= 75 ? ' high' : ''}`}>
              <span style={{ width: `${w.percent}%` }} />
            </div>
          )}
        </div>
      ))}
    </div>
  );
  if (compact) return parts.windows.length === 0 ? null : windows;
  return (
    <div className="ag-usage">
      <div className="ag-usage-head">
        <strong>{t('agent.usage')}</strong>
        <button className="link" onClick={() => void loadUsage(true)}>
          {t('agent.usageRefresh')}
        </button>
      </div>
      {windows}
      {parts.details && (
        <details>
          <summary>{t('agent.details')}</summary>
          <pre className="ag-code">{parts.details}</pre>
        </details>
      )}
      <div className="muted ag-usage-foot">
        {state === 'loading'
          ? t('agent.usageLoading')
          : state === 'error'
            ? t('agent.usageFailed')
            : usage
              ? t('agent.usageUpdated', { time: new Date(usage.at).toLocaleTimeString(currentLanguage(), { hour: '2-digit', minute: '2-digit' }) })
              : ''}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Empty transcript.

function EmptyState({ onTry }: { onTry: (text: string) => void }): ReactElement {
  const t = useT();
  const connection = usePanel((s) => s.connection);
  const error = usePanel((s) => s.error);
  const account = usePanel((s) => s.account);
  if (connection === 'idle' || connection === 'connecting')
    return (
      <div className="ag-empty">
        <Spinner /> {t('agent.connecting')}
      </div>
    );
  if (connection === 'error' && error)
    return (
      <div className="ag-empty">
        <div className="ag-notice error" data-code={'err.' + error.code} role="alert">
          {hasText('agent.err.' + error.code) ? t(`agent.err.${error.code}`) : t('agent.err.failed')}
        </div>
        {error.detail && (
          <details>
            <summary>{t('agent.details')}</summary>
            <pre className="ag-code">{error.detail}</pre>
          </details>
        )}
        {error.code !== 'unavailable' && (
          <button className="btn" onClick={() => void retry()}>
            {t('agent.retry')}
          </button>
        )}
      </div>
    );
  if (account && (account.email || account.subscriptionType || account.apiKeySource || account.tokenSource) && account.tokenSource !== 'none')
    return (
      <div className="ag-empty ag-hello">
        <h3>{t('agent.hello')}</h3>
        <p>{t('agent.lead')}</p>
        <div className="ag-tries">
          {[1, 2, 3, 4].map((n) => (
            <button key={n} className="ag-try" onClick={() => onTry(t(`agent.try${n}`))}>
              {t(`agent.try${n}`)}
            </button>
          ))}
        </div>
        <div className="muted">
          {t('agent.account', { email: account.email ?? '' })}
          {account.subscriptionType ? ' · ' + account.subscriptionType : ''}
        </div>
        <UsageView compact />
      </div>
    );
  return (
    <div className="ag-empty">
      <div className="ag-notice warning">
        <strong>{t('agent.loginTitle')}</strong>
        <div>{t('agent.loginHelp')}</div>
      </div>
      <button className="btn" onClick={() => void retry()}>
        {t('agent.retry')}
      </button>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Session list.

const GROUP_KEYS: Record<SessionGroup, string> = { today: 'agent.today', yesterday: 'agent.yesterday', week: 'agent.week', older: 'agent.older' };

function SessionList({ onClose }: { onClose: () => void }): ReactElement {
  const t = useT();
  const sessions = usePanel((s) => s.sessions);
  const [query, setQuery] = useState('');
  useEffect(() => {
    void loadSessions();
  }, []);
  const now = Date.now();
  const groups = sessions ? groupSessions(sessions, query, now) : [];
  return (
    <div className="ag-sessions" role="dialog" aria-label={t('agent.sessions')}>
      <input
        autoFocus
        className="ag-search"
        placeholder={t('agent.searchSessions')}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onClose();
          }
        }}
      />
      {sessions === null ? (
        <div className="ag-empty">
          <Spinner />
        </div>
      ) : sessions.length === 0 ? (
        <div className="muted ag-pad">{t('agent.noSessions')}</div>
      ) : groups.length === 0 ? (
        <div className="muted ag-pad">{t('agent.noMatch')}</div>
      ) : (
        groups.map((g) => (
          <div key={g.group}>
            <div className="ag-group">{t(GROUP_KEYS[g.group])}</div>
            {g.sessions.map((s) => (
              <div key={s.sessionId} className="ag-session">
                <button
                  className="ag-session-open"
                  onClick={() => {
                    onClose();
                    void resume(s.sessionId);
                  }}
                >
                  <span className="ag-session-title">{sessionTitle(s)}</span>
                  <span className="muted">{sessionTime(s.lastModified, now, currentLanguage())}</span>
                </button>
                <button
                  className="ag-icon"
                  title={t('agent.deleteSession')}
                  aria-label={t('agent.deleteSession')}
                  onClick={async () => {
                    const ok = await getHost()
                      .askYesNo(t('agent.deleteConfirm', { name: sessionTitle(s) }), { kind: 'warning' })
                      .catch(() => false);
                    if (ok) void deleteSession(s.sessionId);
                  }}
                >
                  ×
                </button>
              </div>
            ))}
          </div>
        ))
      )}
    </div>
  );
}

// ---------------------------------------------------------------------------
// Composer chips.

const MODES: Mode[] = ['ask', 'auto', 'plan'];
const MODE_ICON: Record<Mode, string> = { ask: '?', auto: '»', plan: '≡' };
const EFFORTS: Effort[] = ['auto', 'low', 'medium', 'high', 'xhigh', 'max'];

function Menu({ label, className, children }: { label: ReactElement | string; className?: string; children: (close: () => void) => ReactElement }): ReactElement {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onDown);
    return () => window.removeEventListener('pointerdown', onDown);
  }, [open]);
  return (
    <div className={`ag-menu-wrap ${className ?? ''}`} ref={ref}>
      <button className="ag-chip" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <div className="ag-menu" role="menu" onKeyDown={(e) => e.key === 'Escape' && setOpen(false)}>
          {children(() => setOpen(false))}
        </div>
      )}
    </div>
  );
}

function ModeChip(): ReactElement {
  const t = useT();
  const mode = usePanel((s) => s.mode);
  return (
    <Menu className="ag-mode" label={<>{MODE_ICON[mode]} {t(`agent.modeShort.${mode}`)}</>}>
      {(close) => (
        <>
          {MODES.map((m) => (
            <button
              key={m}
              role="menuitemradio"
              aria-checked={m === mode}
              className="ag-menu-item"
              onClick={() => {
                setMode(m);
                close();
              }}
            >
              <span className="ag-check">{m === mode ? '✓' : ''}</span>
              <span>
                <strong>
                  {MODE_ICON[m]} {t(`agent.mode.${m}`)}
                </strong>
                <span className="muted ag-hint">{t(`agent.mode.${m}Hint`)}</span>
              </span>
            </button>
          ))}
        </>
      )}
    </Menu>
  );
}

function ModelChip(): ReactElement {
  const t = useT();
  const s = usePanel((x) => x);
  const chosen = s.models.find((m) => m.value === s.model);
  const resolved = s.models.find((m) => m.value === 'default')?.resolvedModel;
  const resolvedEntry = resolved ? s.models.find((m) => m.value === resolved || m.resolvedModel === resolved && m.value !== 'default') : undefined;
  const resolvedName = resolvedEntry?.displayName ?? null;
  const name = s.model === 'default' ? (resolvedName ?? 'Default') : (chosen?.displayName ?? s.model);
  const levels = chosen?.supportedEffortLevels ?? [];
  const effortShown = s.effort !== 'auto' && levels.length > 0;
  return (
    <Menu className="ag-model" label={<>{name + (effortShown ? ' · ' + t(`agent.effort.${s.effort}`) : '')}</>}>
      {() => (
        <>
          <div className="ag-menu-title">{t('agent.model')}</div>
          {s.models.map((m) => (
            <button key={m.value} role="menuitemradio" aria-checked={m.value === s.model} className="ag-menu-item" onClick={() => setModel(m.value)}>
              <span className="ag-check">{m.value === s.model ? '✓' : ''}</span>
              <span>
                <strong>{m.value === 'default' && resolved ? `${t('agent.effort.auto')} (${resolvedName ?? resolved})` : m.displayName}</strong>
                {m.description && <span className="muted ag-hint">{m.description}</span>}
              </span>
            </button>
          ))}
          {levels.length > 0 && (
            <>
              <div className="ag-menu-title">{t('agent.effort')}</div>
              <div className="wb-seg ag-efforts">
                {EFFORTS.filter((e) => e === 'auto' || levels.includes(e)).map((e) => (
                  <button key={e} aria-pressed={e === s.effort} className={e === s.effort ? 'on' : ''} onClick={() => setEffort(e)}>
                    {t(`agent.effort.${e}`)}
                  </button>
                ))}
              </div>
              <div className="muted ag-hint">{t('agent.effortHint')}</div>
            </>
          )}
          {s.account?.email && (
            <div className="ag-menu-line">
              {t('agent.signedIn', { email: s.account.email })}
              {s.account.subscriptionType ? ' · ' + s.account.subscriptionType : ''}
            </div>
          )}
          {s.skills.length > 0 && <div className="ag-menu-line">{t('agent.skills', { n: s.skills.length }) + ': ' + s.skills.map((k) => k.name).join(', ')}</div>}
          {s.mcp.length > 0 && (
            <div className="ag-menu-line">
              {t('agent.mcp')}:{' '}
              {s.mcp.map((m) => (
                <span key={m.name} title={hasText('agent.mcp.' + m.status) ? t(`agent.mcp.${m.status}`) : m.status}>
                  {m.name} {m.status === 'connected' ? '✓' : m.status === 'pending' ? '…' : '✗'}{' '}
                </span>
              ))}
            </div>
          )}
          <UsageView />
        </>
      )}
    </Menu>
  );
}

// ---------------------------------------------------------------------------

function Composer({ text, setText }: { text: string; setText: (v: string) => void }): ReactElement {
  const t = useT();
  const busy = usePanel((s) => s.busy);
  const withSelection = usePanel((s) => s.withSelection);
  useDoc((s) => s.selection);
  const selection = selectionText();
  const box = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = Math.min(220, el.scrollHeight) + 'px';
  }, [text]);
  const submit = () => {
    if (text.trim() === '') return;
    const message = text;
    setText('');
    void send(message);
  };
  const native = getHost().kind === 'native';
  return (
    <div className="ag-composer">
      <textarea
        ref={box}
        rows={2}
        autoFocus
        value={text}
        aria-label={t('agent.title')}
        placeholder={busy ? t('agent.placeholderBusy') : t('agent.placeholder')}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            submit();
          } else if (e.key === 'Escape' && busy) {
            e.preventDefault();
            interrupt();
          }
        }}
      />
      <div className="ag-composer-bar">
        {selection && (
          <button
            className={`ag-chip ag-selection${withSelection ? ' on' : ''}`}
            aria-pressed={withSelection}
            title={withSelection ? t('agent.selectionOn') : t('agent.selectionOff')}
            onClick={toggleSelection}
          >
            ◎ {selection}
          </button>
        )}
        {native && (
          <button
            className="ag-chip"
            title={t('agent.attach')}
            aria-label={t('agent.attach')}
            onClick={async () => {
              const path = await getHost()
                .openFileDialog({ title: t('agent.attach'), filters: [] })
                .catch(() => null);
              if (path) setText(text + path + ' ');
            }}
          >
            ⊕
          </button>
        )}
        <ModeChip />
        <ModelChip />
        <span className="wb-spacer" />
        {busy && text.trim() === '' ? (
          <button className="btn ag-stop" onClick={interrupt}>
            {t('agent.stop')}
          </button>
        ) : (
          <button className="btn primary ag-send" disabled={text.trim() === ''} onClick={submit}>
            {t('agent.send')}
          </button>
        )}
      </div>
    </div>
  );
}

export function AgentPanel(): ReactElement {
  const t = useT();
  const items = usePanel((s) => s.items);
  const live = usePanel((s) => s.live);
  const busy = usePanel((s) => s.busy);
  const asks = usePanel((s) => s.asks);
  const title = usePanel((s) => s.title);
  const mode = usePanel((s) => s.mode);
  const planTurn = usePanel((s) => s.planTurn);
  const [text, setText] = useState('');
  const [listOpen, setListOpen] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  useEffect(() => {
    void ensure().catch(() => {});
  }, []);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [items, live, asks, busy]);

  const liveBlocks = live?.blocks ?? [];
  const liveInProgress = liveBlocks.some((b) => !b.done);
  const last = items[items.length - 1];
  const showPlanBar = mode === 'plan' && planTurn && !busy && asks.length === 0 && last?.kind === 'text';
  const goWith = (m: Mode) => {
    setMode(m);
    void send(t('agent.plan.go'));
  };

  return (
    <div className="ag-panel" data-agent-panel="">
      <div className="ag-header">
        <button className="ag-title" aria-expanded={listOpen} onClick={() => setListOpen(!listOpen)}>
          {title ?? t('agent.untitled')} ▾
        </button>
        <span className="wb-spacer" />
        <button className="ag-icon" title={t('agent.newSession')} aria-label={t('agent.newSession')} onClick={() => void newSession()}>
          +
        </button>
        <button className="ag-icon" title={t('agent.close')} aria-label={t('agent.close')} onClick={() => uiStore.setState({ agent: false })}>
          ×
        </button>
      </div>
      {listOpen && <SessionList onClose={() => setListOpen(false)} />}
      <div
        className="ag-transcript"
        ref={scroller}
        onScroll={(e) => {
          const el = e.currentTarget;
          stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < 48;
        }}
      >
        {items.length === 0 && !busy ? (
          <EmptyState onTry={setText} />
        ) : (
          <>
            {items.map((item) => (
              <ItemView key={item.key} item={item} />
            ))}
            {liveBlocks.map((b) => (
              <LiveView key={'live-' + b.index} block={b} />
            ))}
            {busy && !liveInProgress && asks.length === 0 && (
              <div className="ag-busy">
                <Spinner /> {t('agent.thinking')}
              </div>
            )}
          </>
        )}
      </div>
      {asks.map((a) => (
        <AskBlock key={a.id} ask={a} />
      ))}
      {showPlanBar && (
        <div className="ag-planbar">
          <span>{t('agent.plan.ready')}</span>
          <button className="btn primary" onClick={() => goWith('auto')}>
            {t('agent.plan.approveAuto')}
          </button>
          <button className="btn" onClick={() => goWith('ask')}>
            {t('agent.plan.approveAsk')}
          </button>
        </div>
      )}
      <Composer text={text} setText={setText} />
    </div>
  );
}
