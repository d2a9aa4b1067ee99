// The skills list's data path: loading, the list, and the agent being unavailable.
import { loadSkills, skillsStore } from './skills';
import { resetTransportState, type AgentTransport } from './transport';
import { installHost } from '../workbench/host/host';
import { createStandInHost } from '../workbench/host/standInHost';

function transport(answer: (m: Record<string, unknown>) => Record<string, unknown>): AgentTransport {
  let handler: ((m: Record<string, unknown>) => void) | null = null;
  return {
    start: async () => {
      queueMicrotask(() => handler?.({ t: 'ready', gen: 1 }));
      return { generation: 1, fresh: true };
    },
    send: async (m) => {
      const msg = m as Record<string, unknown>;
      queueMicrotask(() => handler?.({ gen: 1, ...answer(msg) }));
      return null;
    },
    stop: async () => null,
    listen: (h) => {
      handler = h;
    },
  };
}

beforeEach(() => {
  resetTransportState();
  installHost(createStandInHost());
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
  installHost(null);
});

it('asks the agent for its skills and keeps the list', async () => {
  (globalThis as { window?: unknown }).window = {
    __mireltoAgentTransport: transport((m) => ({ t: 'reply', id: m.id, ok: true, data: { dir: '/h/.claude/skills', skills: [{ name: 'tone', description: 'Friendly' }, { nope: 1 }] } })),
  };
  const loading = loadSkills();
  expect(skillsStore.getState().state).toBe('loading');
  await loading;
  expect(skillsStore.getState()).toEqual({ state: 'ready', dir: '/h/.claude/skills', skills: [{ name: 'tone', description: 'Friendly' }] });
});

it('is unavailable without the agent, and after a failed request', async () => {
  (globalThis as { window?: unknown }).window = {};
  await loadSkills();
  expect(skillsStore.getState().state).toBe('unavailable');
  (globalThis as { window?: unknown }).window = { __mireltoAgentTransport: transport((m) => ({ t: 'reply', id: m.id, ok: false, error: 'boom' })) };
  await loadSkills();
  expect(skillsStore.getState()).toEqual({ state: 'unavailable', dir: null, skills: [] });
});
