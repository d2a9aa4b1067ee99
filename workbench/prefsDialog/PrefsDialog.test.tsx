// @vitest-environment jsdom
// The preferences dialog as the author uses it: a working copy written on Save,
// Restore defaults, number fields, the key store, and the checks that hold Save back.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { installHost } from '../host/host';
import { createStandInHost, type StandInHost } from '../host/standInHost';
import { openModal, uiStore } from '../session/uiStore';
import { applyLanguage } from '../prefs/i18n';
import { PrefsDialog } from './PrefsDialog';
import { defaultPrefs, loadPrefs, prefsStore } from '../prefs/prefsStore';
import { resetModelList } from '../../preview/ai';
import { resetTransportState, type AgentTransport } from '../../agent/transport';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;
let host: StandInHost;

const STORED = {
  uiLang: 'en',
  theme: 'dark',
  ai: { model: 'my/writer-2', temperature: 1.1, maxTokens: 500, timeout: 30, url: 'https://openrouter.ai/api/v1/chat/completions' },
  judge: { model: 'typesafe/jev-1.14', minConfidence: 0.5, strictModel: false, url: 'https://openrouter.ai/api/alpha/decisions', timeout: 45 },
  agent: { model: 'opus', effort: 'high', mode: 'auto', width: 500, instructions: 'Be brief.', mcp: '' },
  sidebar: { inspector: 333, preview: 444 },
  recent: ['/a.mgf', '/b.mgf'],
};

async function open(seed: Parameters<typeof createStandInHost>[0] = {}): Promise<void> {
  host = createStandInHost({ prefs: STORED, ...seed });
  host.aiModelsDouble = () => ({ data: [{ id: 'b/model-1' }, { id: 'a/model-2' }] });
  installHost(host);
  resetModelList();
  await loadPrefs();
  applyLanguage('en');
  openModal('prefs');
  await act(async () => root.render(<PrefsDialog />));
}

const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement;
const field = (hint: string) => [...document.querySelectorAll('label')].find((l) => l.querySelector('.muted')?.textContent === hint)!.querySelector('input, textarea') as HTMLInputElement;

/** Types into a controlled field as a user would. */
async function type(el: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function click(el: HTMLElement): Promise<void> {
  await act(async () => {
    el.click();
  });
}

beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  uiStore.setState({ modal: null });
  installHost(null);
  applyLanguage('pt');
});

describe('the preferences dialog', () => {
  it('writes nothing until Save, then the working copy with the stored panel widths', async () => {
    await open();
    await type(field('ai.model'), 'other/model-3');
    expect(host.calls.some((c) => c.cmd === 'prefs_save')).toBe(false);
    // A panel was resized while the dialog was open: Save keeps that width.
    prefsStore.setState({ sidebar: { inspector: 600, preview: 444 } });
    await click(button('Save'));
    expect(host.prefs).toMatchObject({ ai: { model: 'other/model-3' }, sidebar: { inspector: 600, preview: 444 } });
    expect(uiStore.getState().modal).toBeNull();
  });

  it('restores the generation and judgement defaults, keeping language, theme, recent files and agent', async () => {
    await open();
    await type(field('judge.model'), 'x/y-latest');
    await click(button('Restore defaults'));
    await click(button('Save'));
    const d = defaultPrefs();
    expect(host.prefs).toEqual({ ...STORED, ai: d.ai, judge: d.judge });
  });

  it.each([
    ['an empty temperature', 'ai.temperature', '', { ai: { temperature: 0.7 } }],
    ['an empty confidence floor', 'judge.min_confidence', '', { judge: { minConfidence: 0 } }],
    ['an empty token limit', 'ai.max_tokens', '', { ai: { maxTokens: 1200 } }],
    ['a fractional token limit', 'ai.max_tokens', '800.6', { ai: { maxTokens: 801 } }],
    ['a temperature above the range', 'ai.temperature', '3', { ai: { temperature: 2 } }],
  ])('stores %s as its fallback', async (_name, hint, text, expected) => {
    await open();
    await type(field(hint), text);
    await click(button('Save'));
    expect(host.prefs).toMatchObject(expected);
  });

  it('shows the judge-model check under its field', async () => {
    await open();
    expect(document.querySelector('[data-judge-problem]')).toBeNull();
    await type(field('judge.model'), 'typesafe/jev-latest');
    expect(document.querySelector('[data-judge-problem]')!.textContent).toBe('judge.model "typesafe/jev-latest" is an alias, not a version.');
  });

  it('holds Save back while the tool servers have a problem', async () => {
    await open();
    const mcp = document.querySelector('textarea.mono') as HTMLTextAreaElement;
    await type(mcp, '{"mcpServers": {"mirelto": {"command": "x"}}}');
    expect(document.querySelector('[data-mcp-problem]')!.textContent).toBe("The server name 'mirelto' is reserved for the editor's own tools.");
    expect(button('Save').disabled).toBe(true);
    await type(mcp, '{"mcpServers": {"files": {"command": "npx", "args": ["-y"]}}}');
    expect(button('Save').disabled).toBe(false);
    await click(button('Save'));
    expect((host.prefs as typeof STORED).agent).toEqual({ ...STORED.agent, mcp: '{"mcpServers": {"files": {"command": "npx", "args": ["-y"]}}}' });
  });

  it('offers the model list as suggestions', async () => {
    await open();
    await act(async () => {});
    expect([...document.querySelectorAll('#pf-models option')].map((o) => (o as HTMLOptionElement).value)).toEqual(['a/model-2', 'b/model-1']);
  });

  it('stays open when the preferences cannot be written', async () => {
    await open();
    host.failNext('prefs_save', '/home/x/prefs.json: Permission denied (os error 13)');
    await click(button('Save'));
    expect(uiStore.getState().modal).toBe('prefs');
  });
});

describe("the agent's skills", () => {
  afterEach(() => {
    delete (window as { __mireltoAgentTransport?: unknown }).__mireltoAgentTransport;
    resetTransportState();
  });

  /** An agent that answers "skills" with what `lists` gives at the time of asking. */
  function agentWith(lists: () => unknown): { asked: () => number } {
    let handler: ((m: Record<string, unknown>) => void) | null = null;
    let asked = 0;
    const transport: AgentTransport = {
      start: async () => {
        queueMicrotask(() => handler?.({ t: 'ready', gen: 1 }));
        return { generation: 1, fresh: true };
      },
      send: async (m) => {
        const msg = m as Record<string, unknown>;
        if (msg.t === 'skills') asked += 1;
        queueMicrotask(() => handler?.({ gen: 1, t: 'reply', id: msg.id, ok: true, data: lists() }));
        return null;
      },
      stop: async () => null,
      listen: (h) => {
        handler = h;
      },
    };
    (window as { __mireltoAgentTransport?: AgentTransport }).__mireltoAgentTransport = transport;
    return { asked: () => asked };
  }

  const names = () => [...document.querySelectorAll('[data-skills] li .mono')].map((e) => e.textContent);

  it('lists the installed skills when the dialog opens, and again on Reload', async () => {
    let skills = [{ name: 'tone', description: 'Friendly' }];
    const agent = agentWith(() => ({ dir: '/h/.claude/skills', skills }));
    await open();
    await act(async () => {});
    expect(document.querySelector('[data-skills]')?.getAttribute('data-skills')).toBe('ready');
    expect(names()).toEqual(['tone']);
    skills = [...skills, { name: 'rubrics', description: '' }];
    await click(button('Reload'));
    await act(async () => {});
    expect(names()).toEqual(['tone', 'rubrics']);
    expect(agent.asked()).toBe(2);
  });

  it('says the agent is unavailable when it cannot be reached', async () => {
    await open();
    await act(async () => {});
    const list = document.querySelector('[data-skills]');
    expect(list?.getAttribute('data-skills')).toBe('unavailable');
    expect(list?.textContent).toContain('Skills only show with the agent available');
  });
});

describe('the key controls', () => {
  const input = () => document.querySelector('input[type="password"]') as HTMLInputElement;
  const status = () => document.querySelector('[data-key-status]')!.textContent;
  const message = () => document.querySelector('[role="status"]')?.textContent;

  it('stores a trimmed key, never shows it back, and deletes it', async () => {
    await open();
    // Without a key, the dialog opens ready to take one.
    expect(document.activeElement).toBe(input());
    expect(status()).toBe('not configured');
    expect(button('Delete')).toBeUndefined();
    await type(input(), '   ');
    expect(button('Store key').disabled).toBe(true);
    await type(input(), '  sk-or-v1-abc  ');
    await click(button('Store key'));
    expect(host.key).toBe('sk-or-v1-abc');
    expect(input().value).toBe('');
    expect(message()).toBe("Key stored in the system's keyring.");
    expect(status()).toBe('configured');
    expect(document.body.innerHTML).not.toContain('sk-or-v1-abc');
    await click(button('Delete'));
    expect(host.key).toBeNull();
    expect(message()).toBe('Key deleted.');
    expect(status()).toBe('not configured');
  });

  it('shows the host error and keeps the typed key when storing fails', async () => {
    await open();
    host.failNext('key_set', 'empty key');
    await type(input(), 'sk-or-v1-x');
    await click(button('Store key'));
    expect(message()).toBe('The key is empty.');
    expect(input().value).toBe('sk-or-v1-x');
  });
});
