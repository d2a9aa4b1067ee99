// The sidecar on this machine's Node with the stand-in agent library: start,
// replies, asks by permission mode, plans, failures.
import { copyFileSync, mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SIDECAR, startSidecar, type Line, type Sidecar } from './sidecarHarness';

const running: Sidecar[] = [];
afterEach(async () => {
  await Promise.all(running.splice(0).map((s) => s.stop()));
});

function start(script: unknown, opts?: Parameters<typeof startSidecar>[1]): Sidecar {
  const s = startSidecar(script, opts);
  running.push(s);
  return s;
}

const EDIT = { tool: 'mcp__mirelto__edit_course', input: { operations: [{ op: 'add_node', node: { type: 'quiz' } }], summary: 'Add a quiz' } };

async function openSession(s: Sidecar, fields: Record<string, unknown> = {}): Promise<string> {
  await s.waitFor((l) => l.t === 'ready', 'ready');
  const r = await s.request('open', { model: 'default', mode: 'ask', effort: 'auto', instructions: '', mcp: {}, ...fields });
  expect(r.ok).toBe(true);
  return (r.data as { sessionId: string }).sessionId;
}

const toolResult = (l: Line) => {
  const msg = l.msg as { type?: string; message?: { content?: { type: string }[] } } | undefined;
  return l.t === 'sdk' && msg?.type === 'user' && Array.isArray(msg.message?.content) && msg.message.content[0]?.type === 'tool_result';
};

describe('sidecar start', () => {
  it('says ready with the agent library, and sdk-missing without it', async () => {
    const s = start({});
    await s.waitFor((l) => l.t === 'ready', 'ready');

    const lonely = mkdtempSync(join(tmpdir(), 'mirelto-lonely-'));
    copyFileSync(SIDECAR, join(lonely, 'sidecar.mjs'));
    const bare = start({}, { sidecar: join(lonely, 'sidecar.mjs'), standIn: false });
    const fatal = await bare.waitFor((l) => l.t === 'fatal', 'fatal');
    expect(fatal.code).toBe('sdk-missing');
    expect(await bare.exited).not.toBe(0);
  });

  it('never says ready when the library never loads, and exits when its input ends', async () => {
    const s = start({ neverReady: true });
    await new Promise((r) => setTimeout(r, 300));
    expect(s.lines.filter((l) => l.t === 'ready')).toEqual([]);
    const ok = start({});
    await ok.waitFor((l) => l.t === 'ready', 'ready');
    ok.child.stdin.end();
    expect(await ok.exited).toBe(0);
  });
});

describe('requests', () => {
  it('answers every request exactly once, even when the library fails', async () => {
    const skills = mkdtempSync(join(tmpdir(), 'mirelto-skills-'));
    mkdirSync(join(skills, 'tone'));
    writeFileSync(join(skills, 'tone', 'SKILL.md'), '---\nname: tone\ndescription: Friendly tone\n---\nBody');
    mkdirSync(join(skills, 'notes'));
    const s = start(
      { accountThrows: 'account service down', usageThrows: 'usage refused', sessions: [{ sessionId: 's-old', summary: 'Old one', lastModified: 5, messages: [{ type: 'user', uuid: 'u1' }] }] },
      { env: { MIRELTO_AGENT_SKILLS_DIR: skills } },
    );
    await s.waitFor((l) => l.t === 'ready', 'ready');
    s.sendRaw('this is not json');
    s.sendRaw('[1,2]');
    const send0 = await s.request('send', { text: 'hi', uuid: 'u0' });
    expect(send0).toMatchObject({ ok: false, error: 'No session is open.' });
    const open = await s.request('open', { mode: 'ask', model: 'default', effort: 'auto', mcp: {} });
    expect(open.ok).toBe(true);
    expect(open.data).toMatchObject({ account: {}, skills: [{ name: 'tone', description: 'Friendly tone' }] });
    expect((open.data as { models: unknown[] }).models.length).toBeGreaterThan(0);
    const list = await s.request('list');
    expect((list.data as { sessionId: string }[]).map((x) => x.sessionId)).toContain('s-old');
    expect(await s.request('history', { sessionId: 's-old' })).toMatchObject({ ok: true, data: [{ uuid: 'u1' }] });
    expect(await s.request('history', { sessionId: 'nope' })).toMatchObject({ ok: false, error: 'no session nope' });
    expect(await s.request('history', {})).toMatchObject({ ok: false, error: 'sessionId must be a session id.' });
    expect(await s.request('usage')).toMatchObject({ ok: false, error: 'usage refused' });
    expect(await s.request('delete', { sessionId: 's-old' })).toMatchObject({ ok: true });
    expect(await s.request('frobnicate')).toMatchObject({ ok: false, error: 'unknown message type: frobnicate' });
    const skillsReply = await s.request('skills');
    expect(skillsReply.data).toEqual({ dir: skills, skills: [{ name: 'tone', description: 'Friendly tone', dir: join(skills, 'tone') }] });
    // one reply per id, nothing else answered twice
    const ids = s.lines.filter((l) => l.t === 'reply').map((l) => l.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(s.lines.filter((l) => l.t === 'log')).toEqual([]);
  });

  it('reports the usage as text with its time', async () => {
    const s = start({ usage: 'Current session: 30% used' });
    await s.waitFor((l) => l.t === 'ready', 'ready');
    const before = Date.now();
    const r = await s.request('usage');
    expect(r.data).toMatchObject({ text: 'Current session: 30% used' });
    expect((r.data as { at: number }).at).toBeGreaterThanOrEqual(before);
  });
});

describe('permission modes', () => {
  it.each([
    ['ask', 'default'],
    ['auto', 'default'],
    ['plan', 'plan'],
  ])('mode %s is passed to the library explicitly as %s', async (mode, sdkMode) => {
    const s = start({});
    await openSession(s, { mode });
    const r = await s.request('send', { text: 'hello', uuid: 'u1' });
    expect(r.ok).toBe(true);
    const init = await s.waitFor((l) => l.t === 'sdk' && (l.msg as Line).subtype === 'init', 'init');
    expect((init.msg as Line).permissionMode).toBe(sdkMode);
  });

  it('in mode ask a course change waits for the person; a deny never reaches the editor', async () => {
    const s = start({ turns: [{ steps: [EDIT] }, { steps: [EDIT] }] });
    const sid = await openSession(s);
    await s.request('send', { text: 'add a quiz', uuid: 'u1' });
    const ask = await s.waitFor((l) => l.t === 'ask', 'ask');
    expect(ask).toMatchObject({ sid, kind: 'tool', tool: 'edit_course', once: false, input: EDIT.input });
    await new Promise((r) => setTimeout(r, 150));
    expect(s.lines.some((l) => l.t === 'tool')).toBe(false);
    s.send({ t: 'answer', id: ask.id, behavior: 'deny', message: 'The person declined, and said: not now' });
    const denied = await s.waitFor(toolResult, 'tool result');
    expect(JSON.stringify(denied.msg)).toContain('The person declined, and said: not now');
    expect(s.lines.some((l) => l.t === 'tool')).toBe(false);
    await s.waitFor((l) => l.t === 'sdk' && (l.msg as Line).type === 'result', 'result');

    // second turn: allowed, the editor runs it and its answer is the tool's result
    await s.request('send', { text: 'again', uuid: 'u2' });
    const ask2 = await s.waitFor((l) => l.t === 'ask' && l.id !== ask.id, 'second ask');
    s.send({ t: 'answer', id: ask2.id, behavior: 'allow' });
    const call = await s.waitFor((l) => l.t === 'tool', 'tool');
    expect(call).toMatchObject({ name: 'edit_course', args: EDIT.input });
    s.send({ t: 'tool_reply', id: call.id, text: 'Course "X": applied 1 operation as one undo step.', isError: false });
    const done = await s.waitFor((l) => toolResult(l) && JSON.stringify(l.msg).includes('applied 1 operation'), 'applied result');
    expect(JSON.stringify(done.msg)).toContain('"is_error":false');
  });

  it('in mode auto a course change runs at once; reading tools never ask; commands still ask', async () => {
    const s = start({ turns: [{ steps: [{ tool: 'mcp__mirelto__read_course', input: {} }, EDIT, { tool: 'Bash', input: { command: 'ls' } }, { tool: 'Bash', input: { command: 'pwd' } }] }] });
    await openSession(s, { mode: 'auto' });
    await s.request('send', { text: 'go', uuid: 'u1' });
    const read = await s.waitFor((l) => l.t === 'tool', 'read tool');
    expect(read.name).toBe('read_course');
    s.send({ t: 'tool_reply', id: read.id, text: 'outline', isError: false });
    const edit = await s.waitFor((l) => l.t === 'tool' && l.name === 'edit_course', 'edit tool');
    s.send({ t: 'tool_reply', id: edit.id, text: 'applied', isError: false });
    const bash = await s.waitFor((l) => l.t === 'ask', 'bash ask');
    expect(bash).toMatchObject({ tool: 'Bash', once: false, input: { command: 'ls' } });
    s.send({ t: 'answer', id: bash.id, behavior: 'allow', always: true });
    await s.waitFor((l) => l.t === 'sdk' && (l.msg as Line).type === 'result', 'result');
    // the second command ran on the "always" without another ask
    expect(s.lines.filter((l) => l.t === 'ask')).toHaveLength(1);
    expect(s.lines.filter((l) => l.t === 'ask' && (l.tool === 'edit_course' || l.tool === 'read_course'))).toEqual([]);
  });

  it('a plan approved with auto switches the session to editing without asks', async () => {
    const s = start({ turns: [{ steps: [{ tool: 'ExitPlanMode', input: { plan: '1. Add a quiz' } }, EDIT] }] });
    await openSession(s, { mode: 'plan' });
    await s.request('send', { text: 'plan it', uuid: 'u1' });
    const plan = await s.waitFor((l) => l.t === 'ask', 'plan ask');
    expect(plan).toMatchObject({ kind: 'plan', input: { plan: '1. Add a quiz' } });
    s.send({ t: 'answer', id: plan.id, behavior: 'allow', mode: 'auto' });
    await s.waitFor((l) => l.t === 'sdk' && (l.msg as Line).subtype === 'status' && (l.msg as Line).permissionMode === 'default', 'mode change');
    const edit = await s.waitFor((l) => l.t === 'tool', 'edit without ask');
    expect(edit.name).toBe('edit_course');
    expect(s.lines.filter((l) => l.t === 'ask')).toHaveLength(1);
  });

  it('a question is answered with the updated input', async () => {
    const questions = [{ question: 'Which level?', header: 'Level', options: [{ label: 'Easy', description: '' }], multiSelect: false }];
    const s = start({ turns: [{ steps: [{ tool: 'AskUserQuestion', input: { questions } }] }] });
    await openSession(s);
    await s.request('send', { text: 'ask me', uuid: 'u1' });
    const q = await s.waitFor((l) => l.t === 'ask', 'question');
    expect(q.kind).toBe('question');
    s.send({ t: 'answer', id: q.id, behavior: 'allow', updatedInput: { questions, answers: { 'Which level?': 'Easy' } } });
    const r = await s.waitFor(toolResult, 'answered');
    expect(JSON.stringify(r.msg)).toContain('Which level?');
  });
});

describe('failures and interruption', () => {
  it('a library failure mid-turn ends the session with its error, and a new open works', async () => {
    const s = start({ turns: [{ steps: [{ text: 'Working' }, { throw: 'the model service failed' }] }, { steps: [{ text: 'Back' }] }] });
    const sid = await openSession(s);
    await s.request('send', { text: 'go', uuid: 'u1' });
    const ended = await s.waitFor((l) => l.t === 'ended', 'ended');
    expect(ended).toMatchObject({ sid, error: 'the model service failed' });
    expect(await s.request('send', { text: 'again', uuid: 'u2' })).toMatchObject({ ok: false });
    await s.request('open', { resume: sid, mode: 'ask' });
    await s.request('send', { text: 'again', uuid: 'u3' });
    await s.waitFor((l) => l.t === 'sdk' && JSON.stringify(l.msg).includes('"Back"'), 'the next turn');
  });

  it('interrupt stops the running turn; an open replaces the old session and withdraws its asks', async () => {
    const s = start({ turns: [{ steps: [{ waitForInterrupt: true }] }, { steps: [EDIT] }] });
    await openSession(s);
    await s.request('send', { text: 'long job', uuid: 'u1' });
    s.send({ t: 'interrupt' });
    await s.waitFor((l) => l.t === 'sdk' && JSON.stringify(l.msg).includes('[Request interrupted'), 'interrupted');
    await s.request('send', { text: 'edit', uuid: 'u2' });
    const ask = await s.waitFor((l) => l.t === 'ask', 'ask');
    await s.request('open', { mode: 'ask' });
    const cancel = await s.waitFor((l) => l.t === 'ask_cancel', 'ask_cancel');
    expect(cancel.id).toBe(ask.id);
  });
});
