// The agent panel in Chromium, driven through a replacement transport that plays
// the sidecar: asks in mode "ask", the edit applied as one undo step, a decline,
// a plan that switches the mode, and start failures with their retry.
import { expect, test, type Page } from '@playwright/test';

const COURSE = {
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '3f2b8f0e-9c1d-4b7a-8e2f-1a2b3c4d5e6f',
    'source-language': 'en',
    'other-languages': [],
    title: [{ lang: 'en', text: 'Fractions' }],
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
  },
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [{ lang: 'en', text: 'Welcome' }], content: { item: [{ lang: 'en', text: 'Read this first.' }] } },
  ],
  edges: [],
};

const PATH = '/home/ana/fractions.mgf';

// The scripted sidecar lives in the page. Each "send" plays the next turn: a list of
// steps, where {ask} waits for the person's answer and {tool} waits for the editor's reply.
function installSidecar([turns, startError]: [unknown[], string | null]) {
  const w = window as any;
  const log: any[] = [];
  let handler: ((m: any) => void) | null = null;
  let gen = 0;
  let running = false;
  const waiting = new Map<string, (m: any) => void>();
  const emit = (m: any) => handler?.({ gen, ...m });
  const sid = 'sess-1';
  const wait = (id: string) => new Promise<any>((r) => waiting.set(id, r));
  let n = 0;
  async function play(turn: any[]) {
    for (const step of turn) {
      n += 1;
      if (step.text) {
        emit({ t: 'sdk', sid, msg: { type: 'assistant', uuid: 'a' + n, message: { id: 'm' + n, content: [{ type: 'text', text: step.text }] } } });
      } else if (step.ask) {
        const id = 'ask' + n;
        emit({ t: 'sdk', sid, msg: { type: 'assistant', uuid: 'a' + n, message: { id: 'm' + n, content: [{ type: 'tool_use', id: 'tu' + n, name: 'mcp__mirelto__' + step.ask.tool, input: step.ask.input }] } } });
        emit({ t: 'ask', sid, id, kind: step.ask.kind ?? 'tool', tool: step.ask.kind ? step.ask.tool : 'mcp__mirelto__' + step.ask.tool, input: step.ask.input, once: false });
        const a = await wait(id);
        if (a.behavior !== 'allow') {
          emit({ t: 'sdk', sid, msg: { type: 'user', uuid: 'r' + n, message: { content: [{ type: 'tool_result', tool_use_id: 'tu' + n, is_error: true, content: a.message ?? 'declined' }] } } });
          continue;
        }
        if (step.ask.kind) continue;
        const tid = 'tool' + n;
        const replied = wait(tid);
        emit({ t: 'tool', id: tid, name: step.ask.tool, args: step.ask.input });
        const reply = await replied;
        emit({ t: 'sdk', sid, msg: { type: 'user', uuid: 'r' + n, message: { content: [{ type: 'tool_result', tool_use_id: 'tu' + n, is_error: reply.isError, content: reply.text }] } } });
      }
    }
    emit({ t: 'sdk', sid, msg: { type: 'result', subtype: 'success' } });
  }
  w.__agentLog = log;
  w.__mireltoAgentTransport = {
    async start() {
      if (w.__startError) throw w.__startError;
      if (running) return { generation: gen, fresh: false };
      gen += 1;
      running = true;
      setTimeout(() => emit({ t: 'ready' }), 10);
      return { generation: gen, fresh: true };
    },
    async send(m: any) {
      log.push(m);
      const reply = (data: unknown) => setTimeout(() => emit({ t: 'reply', id: m.id, ok: true, data }), 5);
      if (m.t === 'open') reply({ sessionId: sid, account: { email: 'ana@example.org', subscriptionType: 'pro' }, models: [{ value: 'default', displayName: 'Default', resolvedModel: 'claude-sonnet', supportedEffortLevels: ['low', 'high'] }], mcp: [], skills: [{ name: 'tone' }] });
      else if (m.t === 'usage') reply({ text: 'Current session: 20% used\nCurrent week: 80% used', at: Date.now() });
      else if (m.t === 'list') reply([]);
      else if (m.t === 'send') {
        reply(null);
        const turn = w.__turns.shift() ?? [{ text: 'Nothing scripted.' }];
        setTimeout(() => void play(turn), 20);
      } else if (m.t === 'answer' || m.t === 'tool_reply') waiting.get(m.id)?.(m);
      return null;
    },
    async stop() {
      running = false;
      return null;
    },
    listen(h: (m: any) => void) {
      handler = h;
    },
  };
  w.__turns = turns;
  w.__startError = startError;
}

async function start(page: Page, turns: unknown[], startError: string | null = null) {
  await page.addInitScript(
    ([files, opened]) => {
      (window as any).__mireltoSeed = { files, openedFiles: opened };
    },
    [{ [PATH]: JSON.stringify(COURSE, null, 2) + '\n' }, [PATH]] as const,
  );
  await page.addInitScript(installSidecar, [turns, startError] as [unknown[], string | null]);
  await page.goto('/index.html');
  await expect(page.getByRole('tab', { name: 'fractions.mgf' })).toBeVisible();
  await page.getByRole('button', { name: /AI agent|Agente/ }).first().click();
}

const savedCourse = async (page: Page) => {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const before = await page.evaluate((p) => (window as any).__mirelto.calls.filter((c: any) => c.cmd === 'write_text' && c.args.path === p).length, PATH);
  await page.keyboard.press('Control+s');
  await expect.poll(() => page.evaluate((p) => (window as any).__mirelto.calls.filter((c: any) => c.cmd === 'write_text' && c.args.path === p).length, PATH)).toBeGreaterThan(before);
  return page.evaluate((p) => JSON.parse((window as any).__mirelto.files.get(p)), PATH);
};

const EDIT = { tool: 'edit_course', input: { operations: [{ op: 'add_node', node: { type: 'quiz', title: [{ lang: 'en', text: 'Check' }] }, near: 'sm1' }, { op: 'set_edges', from: 'sm1', edges: [{ to: 'q1' }] }], summary: 'Add a quiz after the welcome' } };

test.beforeEach(async ({ page }) => {
  await page.addInitScript(() => localStorage.clear());
});

test('in mode ask an edit waits for Allow, applies as one undo step, and Undo removes it', async ({ page }) => {
  test.setTimeout(90_000);
  await start(page, [[{ text: 'I will add a quiz.' }, { ask: EDIT }, { text: 'Done: the quiz **q1** follows the welcome.' }]]);
  const panel = page.locator('[data-agent-panel]');
  await expect(panel.getByText('ana@example.org')).toBeVisible();
  const box = panel.getByRole('textbox', { name: /AI agent|Agente/ });
  await box.fill('Add a quiz after the welcome');
  await box.press('Enter');
  const ask = panel.getByRole('dialog', { name: /Apply this change|Aplicar|¿Aplicar/ });
  await expect(ask).toBeVisible();
  await expect(ask.locator('.ag-ops li')).toHaveCount(2);
  await expect(ask).toContainText('Add a quiz after the welcome');
  // nothing reached the course while the ask waits
  expect(await page.evaluate(() => (window as any).__agentLog.filter((m: any) => m.t === 'tool_reply').length)).toBe(0);
  await page.screenshot({ path: 'test-results/agent/ask.png' });
  await ask.getByRole('button', { name: /^(Allow|Permitir)$/ }).click();
  await expect(panel.getByText('Done: the quiz')).toBeVisible();
  await expect(page.locator('[data-node="q1"]')).toBeVisible();
  const reply = await page.evaluate(() => (window as any).__agentLog.find((m: any) => m.t === 'tool_reply'));
  expect(reply.isError).toBe(false);
  expect(reply.text).toMatch(/^Course "Fractions" \(fractions\.mgf\): applied 2 operations as one undo step\./);
  const sent = await page.evaluate(() => (window as any).__agentLog.find((m: any) => m.t === 'send'));
  expect(sent.text).toMatch(/^<editor-context>\nCourse on screen: “Fractions” — file fractions\.mgf — languages en — 1 nodes, 0 edges/);
  await page.screenshot({ path: 'test-results/agent/after-edit.png' });
  const saved = await savedCourse(page);
  expect(saved.nodes.map((n: any) => n.id)).toEqual(['sm1', 'q1']);
  expect(saved.edges).toEqual([{ from: 'sm1', to: 'q1' }]);
  // one Undo takes the whole change back
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press('Control+z');
  await expect(page.locator('[data-node="q1"]')).toHaveCount(0);
  const undone = await savedCourse(page);
  expect(undone.nodes.map((n: any) => n.id)).toEqual(['sm1']);
  expect(undone.edges).toEqual([]);
});

test('declining with words sends them to the model and leaves the course unchanged', async ({ page }) => {
  await start(page, [[{ ask: EDIT }, { text: 'Understood.' }]]);
  const panel = page.locator('[data-agent-panel]');
  const box = panel.getByRole('textbox', { name: /AI agent|Agente/ });
  await box.fill('Add a quiz');
  await box.press('Enter');
  const ask = panel.getByRole('dialog', { name: /Apply this change|Aplicar/ });
  await ask.getByRole('button', { name: /Decline and say|Recusar e dizer|Rechazar y decir/ }).click();
  const words = ask.getByRole('textbox');
  await words.fill('Put it at the end instead');
  await words.press('Enter');
  await expect(panel.getByText('Understood.')).toBeVisible();
  const answer = await page.evaluate(() => (window as any).__agentLog.find((m: any) => m.t === 'answer'));
  expect(answer).toMatchObject({ behavior: 'deny', message: 'The person declined, and said: Put it at the end instead' });
  expect(await page.evaluate(() => (window as any).__agentLog.some((m: any) => m.t === 'tool_reply'))).toBe(false);
  await expect(page.getByRole('tab', { name: 'fractions.mgf' })).not.toContainText('•');
});

test('a plan approved to edit automatically switches the mode chip', async ({ page }) => {
  await start(page, [[{ ask: { kind: 'plan', tool: 'ExitPlanMode', input: { plan: '1. Add a **quiz**\n2. Link it' } } }, { text: 'Carrying it out.' }]]);
  const panel = page.locator('[data-agent-panel]');
  const box = panel.getByRole('textbox', { name: /AI agent|Agente/ });
  await box.fill('Plan a quiz');
  await box.press('Enter');
  const plan = panel.getByRole('dialog', { name: /plan|plano/i });
  await expect(plan.locator('strong', { hasText: 'quiz' })).toBeVisible();
  await plan.getByRole('button', { name: /edit automatically|editar automaticamente|editar automáticamente/i }).click();
  await expect(panel.locator('.ag-mode .ag-chip')).toContainText(/Auto/);
  const answer = await page.evaluate(() => (window as any).__agentLog.find((m: any) => m.t === 'answer'));
  expect(answer).toEqual({ t: 'answer', id: expect.any(String), behavior: 'allow', mode: 'auto' });
});

test('a start that fails shows its error, and Try again starts anew', async ({ page }) => {
  await start(page, [], 'node-missing');
  const panel = page.locator('[data-agent-panel]');
  const alert = panel.getByRole('alert');
  await expect(alert).toContainText(/Node\.js 18/);
  await page.screenshot({ path: 'test-results/agent/node-missing.png' });
  await page.evaluate(() => ((window as any).__startError = null));
  await panel.getByRole('button', { name: /Try again|Tentar de novo|Intentar de nuevo|Reintentar/ }).click();
  await expect(panel.getByText('ana@example.org')).toBeVisible();
});
