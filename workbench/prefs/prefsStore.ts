// The preferences record and its store: load with defaults completed member by
// member, save of whole members, the key status, and their effects.
import { createStore } from 'zustand/vanilla';
import { getHost } from '../host/host';
import { applyLanguage, isUiLang, languageSettled, type UiLang } from './i18n';
import { applyTheme, type ThemeChoice } from './theme';

export interface AiPrefs {
  model: string;
  temperature: number;
  maxTokens: number;
  timeout: number;
  url: string;
}
export interface JudgePrefs {
  model: string;
  minConfidence: number;
  strictModel: boolean;
  url: string;
  timeout: number;
}
export interface AgentPrefs {
  model: string;
  effort: string;
  mode: string;
  width: number;
  instructions: string;
  mcp: string;
}
export interface SidebarPrefs {
  inspector: number;
  preview: number;
}

export interface Prefs {
  uiLang: UiLang;
  theme: ThemeChoice;
  ai: AiPrefs;
  judge: JudgePrefs;
  agent: AgentPrefs;
  sidebar: SidebarPrefs;
  recent: string[];
}

export const OPENROUTER_ORIGIN = 'https://openrouter.ai';

export function defaultPrefs(): Prefs {
  return {
    uiLang: 'pt',
    theme: 'system',
    ai: {
      model: 'openai/gpt-5.6-luna',
      temperature: 0.7,
      maxTokens: 1200,
      timeout: 45,
      url: `${OPENROUTER_ORIGIN}/api/v1/chat/completions`,
    },
    judge: {
      model: 'typesafe/jev-1.13',
      minConfidence: 0.7,
      strictModel: true,
      url: `${OPENROUTER_ORIGIN}/api/alpha/decisions`,
      timeout: 45,
    },
    agent: { model: 'default', effort: 'auto', mode: 'ask', width: 420, instructions: '', mcp: '' },
    sidebar: { inspector: 420, preview: 440 },
    recent: [],
  };
}

export interface PrefsState extends Prefs {
  loaded: boolean;
  hasKey: boolean;
}

export const prefsStore = createStore<PrefsState>(() => ({ ...defaultPrefs(), loaded: false, hasKey: false }));

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** A stored record completed with the defaults; `recent` keeps only its text entries. */
export function completePrefs(stored: unknown): Prefs {
  const d = defaultPrefs();
  if (!isRecord(stored)) return d;
  const out: Record<string, unknown> = { ...d };
  for (const key of Object.keys(d) as (keyof Prefs)[]) {
    if (!(key in stored)) continue;
    const value = stored[key];
    if (key === 'ai' || key === 'judge' || key === 'agent' || key === 'sidebar') {
      out[key] = isRecord(value) ? { ...d[key], ...value } : d[key];
    } else if (key === 'recent') {
      out.recent = Array.isArray(value) ? value.filter((p): p is string => typeof p === 'string') : [];
    } else if (key === 'uiLang') {
      if (isUiLang(value)) out.uiLang = value;
    } else if (key === 'theme') {
      if (value === 'system' || value === 'light' || value === 'dark') out.theme = value;
    }
  }
  // The planning mode is never stored.
  const agent = out.agent as AgentPrefs;
  if (agent.mode === 'plan') out.agent = { ...agent, mode: 'ask' };
  return out as unknown as Prefs;
}

function record(state: PrefsState): Prefs {
  const mode = state.agent.mode === 'plan' ? 'ask' : state.agent.mode;
  return {
    uiLang: state.uiLang,
    theme: state.theme,
    ai: state.ai,
    judge: state.judge,
    agent: { ...state.agent, mode },
    sidebar: state.sidebar,
    recent: state.recent,
  };
}

export function currentPrefs(): Prefs {
  return record(prefsStore.getState());
}

// The menu-state sender registers itself here (it lives with the shell).
let menuSender: (() => void) | null = null;
export function setMenuStateSender(send: (() => void) | null): void {
  menuSender = send;
}
function sendMenu(): void {
  try {
    menuSender?.();
  } catch (error) {
    console.error('menu state failed', error);
  }
}

export async function refreshKey(): Promise<void> {
  let hasKey = false;
  try {
    hasKey = (await getHost().keyStatus()) === true;
  } catch {
    hasKey = false;
  }
  prefsStore.setState({ hasKey });
}

/** Loads the record and applies it; the key status is awaited unless `waitForKey` is false. */
export async function loadPrefs({ waitForKey = true }: { waitForKey?: boolean } = {}): Promise<void> {
  let stored: unknown = {};
  try {
    stored = await getHost().prefsLoad();
  } catch {
    stored = {};
  }
  const prefs = completePrefs(stored);
  prefsStore.setState({ ...prefs, loaded: true });
  if (isUiLang(prefs.uiLang)) applyLanguage(prefs.uiLang);
  applyTheme(prefs.theme);
  themeNativeParts(prefs.theme);
  // The menus are built in the language the page shows.
  await languageSettled();
  sendMenu();
  const key = refreshKey();
  if (waitForKey) await key;
}

/** The menu bar and the native dialogs follow the page's theme. */
function themeNativeParts(theme: ThemeChoice): void {
  try {
    getHost()
      .setTheme(theme)
      .catch((error: unknown) => console.warn('native theme not applied', error));
  } catch {
    // No host yet: the native parts keep their look.
  }
}

/** Merges and writes the record; false when the host could not write it (the values stay for this run). */
export async function savePrefs(changes: Partial<Prefs>): Promise<boolean> {
  prefsStore.setState({ ...changes });
  if ('uiLang' in changes) applyLanguage(changes.uiLang);
  if ('theme' in changes && changes.theme !== undefined) {
    applyTheme(changes.theme);
    themeNativeParts(changes.theme);
  }
  if ('uiLang' in changes) await languageSettled();
  if ('uiLang' in changes || 'recent' in changes) sendMenu();
  try {
    await getHost().prefsSave(record(prefsStore.getState()));
    return true;
  } catch (error) {
    // The new values stay in effect for this run.
    console.warn('preferences not saved', error);
    return false;
  }
}

export const RECENT_LIMIT = 10;

export function withRecent(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, RECENT_LIMIT);
}

export async function addRecent(path: string): Promise<void> {
  await savePrefs({ recent: withRecent(prefsStore.getState().recent, path) });
}
