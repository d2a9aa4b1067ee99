// The relay of the player's model requests, the step records, the preview store
// per document, and the preview document with its bridge.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeOpenRouter, type FakeOpenRouter } from '../tests/fakeOpenRouter';
import { PLAYER_TEMPLATE } from '../player/generated/template';
import { installHost } from '../workbench/host/host';
import { createStandInHost, type StandInHost } from '../workbench/host/standInHost';
import { applyLanguage } from '../workbench/prefs/i18n';
import { defaultPrefs, prefsStore } from '../workbench/prefs/prefsStore';
import { BOOT_OPEN as BOOT_TAG } from '../player/boot';
import { buildPreviewDocument, PREVIEW_SCOPE } from './bridge';
import { CALL_LIMIT, currentState, previewOps, previewStore, type PlayerState } from './previewStore';
import { relayPlayerRequest, stepBetween } from './relay';
import { startTrailFeed } from './trailFeed';
import { trailOf } from '../workbench/session/trail';
import { sampleCourse } from './testCourse';

const judgeTag = (id: string) => JSON.stringify({ model: 'claude-sonnet-4-6', max_tokens: 1000, system: '', messages: [{ role: 'user', content: '#mirelto:' + id }] });
const writing = JSON.stringify({ model: 'claude-sonnet-4-6', max_tokens: 1000, system: 'ignored', messages: [{ role: 'user', content: 'ignored prompt' }] });

function state(currentId: string | null, history: string[], vars: Record<string, unknown> = {}): PlayerState {
  return { lang: 'en', isLanguageChosen: false, currentId, history, vars, answers: {} };
}

/** The judgement the player reads back from a relayed answer. */
function judgement(json: unknown): { judged: boolean; vars: Record<string, unknown> } {
  const text = (json as { content: { type: string; text: string }[] }).content[0].text;
  return JSON.parse(text);
}

beforeAll(() => applyLanguage('en'));

describe('relaying the player requests', () => {
  let fake: FakeOpenRouter;
  let host: StandInHost;
  const at = state('s1', ['f1'], { 'f1.text': 'I teach nurses.' });

  beforeAll(async () => {
    fake = await startFakeOpenRouter();
  });
  afterAll(async () => {
    await fake.stop();
    installHost(null);
  });
  beforeEach(async () => {
    await fake.reset();
    previewOps.reset();
    host = createStandInHost({ key: 'sk-or-test', aiForward: fake.base });
    installHost(host);
    prefsStore.setState({ ...defaultPrefs(), loaded: true, hasKey: true });
  });

  it('answers a judge tag with the judged keys, in the provider format', async () => {
    const answer = await relayPlayerRequest(sampleCourse(), at, judgeTag('s1'));
    expect(answer.status).toBe(200);
    const j = judgement(answer.json);
    expect(j.judged).toBe(true);
    expect(j.vars).toMatchObject({ 's1.clarity': 2, 's1.tone': 1, 's1.total': 180 });
    expect(previewStore.getState().calls[0]).toMatchObject({ endpoint: 'decisions', ok: true });
    expect((await fake.requests())[0].body).toMatchObject({ state: { answer: 'I teach nurses.' } });
  });

  it('answers a refused judgement as not judged, without keys', async () => {
    await fake.script({ decisions: ['wrong-model'] });
    const answer = await relayPlayerRequest(sampleCourse(), at, judgeTag('s1'));
    expect(answer.status).toBe(200);
    expect(judgement(answer.json)).toEqual({ judged: false, vars: {} });
  });

  it('uses forced values instead of the AI, and refuses a forced level off the scale', async () => {
    const forced = { s1: { clarity: { value: 1.5, confidence: 0.8 }, tone: { value: 0 } } };
    const ok = await relayPlayerRequest(sampleCourse(), at, judgeTag('s1'), { forced });
    expect(judgement(ok.json)).toEqual({
      judged: true,
      vars: {
        's1.clarity': 1.5,
        's1.clarity-confidence': 0.8,
        's1.clarity~spread': { '0': 0, '1': 0.5, '2': 0.5 },
        's1.clarity-points': 150,
        's1.tone': 0,
        's1.tone-confidence': 1,
        's1.tone~spread': { '0': 1, '1': 0 },
        's1.total': 150,
        's1.percent': 75,
      },
    });
    expect(previewStore.getState().calls[0]).toMatchObject({ endpoint: 'forced', model: '—', answered: '—', ok: true, note: 'forced', request: forced.s1 });
    const off = await relayPlayerRequest(sampleCourse(), at, judgeTag('s1'), { forced: { s1: { clarity: { value: 7 }, tone: { value: 1 } } } });
    expect(judgement(off.json)).toEqual({ judged: false, vars: {} });
    expect(previewStore.getState().notJudged[0].reason).toBe('forced: question "clarity" came back at 7, which is off a scale of 3 levels.');
    const choice = await relayPlayerRequest(sampleCourse(), at, judgeTag('c1'), { forced: { c1: { kind: { value: 'no' } } } });
    expect(judgement(choice.json).vars).toEqual({ 'c1.kind': 'no', 'c1.kind-confidence': 1 });
    expect(await fake.requests()).toEqual([]);
  });

  it('writes the dynamic step the student is on with the editor prompt, not the player one', async () => {
    const answer = await relayPlayerRequest(sampleCourse(), state('dm1', ['f1', 's1'], { 'f1.text': 'Ana', 's1.clarity': 2 }), writing);
    expect(answer).toEqual({ status: 200, json: { content: [{ type: 'text', text: 'AI-written page for the student. The judged level was 2.' }] } });
    const [sent] = await fake.requests();
    expect(sent.path).toBe('/api/v1/chat/completions');
    expect(JSON.stringify(sent.body)).not.toContain('ignored');
    expect((sent.body as { messages: { content: string }[] }).messages[1].content).toMatch(/^Explain to Ana\n\n--- THE JUDGEMENT ALREADY MADE ---/);
    await fake.script({ chat: ['500'] });
    expect(await relayPlayerRequest(sampleCourse(), state('dm1', ['f1']), writing)).toEqual({
      status: 502,
      json: { error: { message: 'the request failed (HTTP 500)' } },
    });
  });

  it.each([
    ['an unreadable body', state('dm1', []), 'not json', 400, 'unknown request'],
    ['a body without a message', state('dm1', []), '{"messages":[]}', 400, 'unknown request'],
    ['a judge tag of a node that is not a judgement', at, judgeTag('n9'), 400, 'node n9 is not a node the AI judges'],
    ['a writing request away from a dynamic step', state('f1', []), writing, 502, 'no step to write'],
    ['a writing request at the end', state(null, ['f1']), writing, 502, 'no step to write'],
  ])('refuses %s', async (_name, s, body, status, message) => {
    expect(await relayPlayerRequest(sampleCourse(), s, body)).toEqual({ status, json: { error: { message } } });
  });

  it('writes the log of a request to the document that made it, even after a switch', async () => {
    previewOps.switchDocument('A');
    const pending = relayPlayerRequest(sampleCourse(), at, judgeTag('s1'), { doc: 'A' });
    previewOps.switchDocument('B');
    await pending;
    expect(previewStore.getState().calls).toEqual([]);
    expect(previewOps.parkedContents('A')!.calls[0]).toMatchObject({ node: 's1', endpoint: 'decisions' });
  });
});

describe('step records', () => {
  it.each([
    ['the conditional edge that holds', state('dm1', ['f1', 's1'], { 's1.clarity': 2 }), { from: 's1', to: 'dm1', edge: 1, reason: 's1.clarity ≥ 1' }],
    ['the fallback', state('sm1', ['f1', 's1'], { 's1.clarity': 0 }), { from: 's1', to: 'sm1', edge: 2, reason: 'otherwise (fallback)' }],
  ])('records %s', (_name, next, expected) => {
    expect(stepBetween(sampleCourse(), state('s1', ['f1']), next)).toEqual(expected);
  });

  it('records the end of the course, and no step when the history did not grow by one', () => {
    const course = sampleCourse();
    (course.edges as unknown[]).length = 1;
    expect(stepBetween(course, state('s1', ['f1']), state(null, ['f1', 's1']))).toEqual({ from: 's1', to: null, edge: -1, reason: 'end' });
    expect(stepBetween(course, state('s1', ['f1']), state('s1', ['f1']))).toBeNull();
    expect(stepBetween(course, undefined, state('f1', []))).toBeNull();
  });
});

describe('the preview store', () => {
  beforeEach(() => previewOps.reset());

  it('parks a document contents on a switch and restores them, the player seeded from its last state', () => {
    previewOps.switchDocument('A');
    previewOps.record(state('f1', []));
    previewOps.record(state('s1', ['f1']), { from: 'f1', to: 's1', edge: 0, reason: 'otherwise (fallback)' });
    previewOps.setForced('s1', { clarity: { value: 2, confidence: 1 } });
    previewOps.log({ node: 's1', kind: 'judge', endpoint: 'forced', model: '—', answered: '—', tokensIn: null, tokensOut: null, cost: null, ms: 0, ok: true, note: 'forced', request: {}, response: '{}' });
    previewOps.setLang('pt');
    previewOps.record(state('f1', []));
    previewOps.setScreen({ cover: false, reviewing: null });
    const reload = previewStore.getState().reload;
    previewOps.switchDocument('B');
    expect(previewStore.getState()).toMatchObject({ doc: 'B', states: [], steps: [], calls: [], forced: {}, lang: null, seed: null });
    previewOps.switchDocument('A');
    const s = previewStore.getState();
    expect(s).toMatchObject({ doc: 'A', lang: 'pt', forced: { s1: { clarity: { value: 2, confidence: 1 } } }, screen: { cover: true, reviewing: null } });
    expect(s.calls).toHaveLength(1);
    expect(s.seed).toEqual(state('f1', []));
    expect(s.reload).toBe(reload + 2);
    previewOps.switchDocument('B');
    previewOps.dropDocument('A');
    previewOps.switchDocument('A');
    expect(previewStore.getState().calls).toEqual([]);
  });

  it('rewinds to the last visit of a node, cutting states and steps', () => {
    const path = [state('f1', []), state('s1', ['f1']), state('f1', ['f1', 's1']), state('s1', ['f1', 's1', 'f1']), state('dm1', ['f1', 's1', 'f1', 's1'])];
    path.forEach((p, i) => previewOps.record(p, i === 0 ? null : { from: 'x', to: 'y', edge: i, reason: '' }));
    expect(previewOps.goBack('f1')).toBe(true);
    const s = previewStore.getState();
    expect(s.states).toHaveLength(3);
    expect(s.steps.map((x) => x.edge)).toEqual([1, 2]);
    expect(s.seed).toEqual(path[2]);
    expect(s.seed).not.toBe(path[2]);
    expect(previewOps.goBack('sm9')).toBe(false);
    previewOps.restart();
    expect(currentState()).toBeUndefined();
    expect(previewStore.getState().seed).toBeNull();
  });

  it('feeds the Map the trail of the document on screen, and keeps a parked document trail', () => {
    const stop = startTrailFeed();
    previewOps.switchDocument('A');
    previewOps.record(state('f1', []));
    previewOps.record(state('s1', ['f1']), { from: 'f1', to: 's1', edge: 0, reason: 'otherwise (fallback)' });
    previewOps.record(state(null, ['f1', 's1']), { from: 's1', to: null, edge: -1, reason: 'end' });
    previewOps.setForced('c1', { kind: { value: 'yes', confidence: 1 } });
    expect(trailOf('A')).toEqual({
      history: ['f1', 's1'],
      currentId: null,
      steps: [{ from: 'f1', to: 's1', edge: 0, reason: 'otherwise (fallback)' }],
      forced: ['c1'],
    });
    previewOps.switchDocument('B');
    expect(trailOf('A')!.history).toEqual(['f1', 's1']);
    expect(trailOf('B')).toBeNull();
    previewOps.switchDocument('A');
    previewOps.restart();
    previewOps.setForced('c1', null);
    expect(trailOf('A')).toBeNull();
    stop();
  });

  it('keeps the newest 300 calls, numbered over the run', () => {
    for (let i = 0; i < CALL_LIMIT + 5; i++) {
      previewOps.log({ node: 'n1', kind: 'judge', endpoint: 'decisions', model: 'm', answered: '', tokensIn: null, tokensOut: null, cost: null, ms: 0, ok: true, note: '', request: null, response: '' });
    }
    const calls = previewStore.getState().calls;
    expect(calls).toHaveLength(CALL_LIMIT);
    expect(calls[0].id).toBe(CALL_LIMIT + 5);
    expect(calls[CALL_LIMIT - 1].id).toBe(6);
  });
});

describe('the preview document', () => {
  const course = { ...sampleCourse(), info: { ...(sampleCourse().info as object), title: [{ lang: 'en', text: 'Ends </script><b>' }] } };

  it('carries the course with a fixed scope and a seed holding "</script>", the bridge just before the player', () => {
    const seed = state('f1', [], { 'f1.text': 'x </SCRIPT> y' });
    const html = buildPreviewDocument(PLAYER_TEMPLATE, course, { seed, lang: 'pt', manualJudges: true, theme: 'dark' });
    const open = html.indexOf(BOOT_TAG);
    const close = html.indexOf('</script>', open);
    const boot = JSON.parse(html.slice(open + BOOT_TAG.length, close));
    expect(Object.keys(boot)).toEqual(['course', 'scope', 'lang', 'preview']);
    expect(boot).toMatchObject({ scope: PREVIEW_SCOPE, lang: 'pt', preview: true });
    expect(boot.course).toEqual(course);
    expect(html.slice(open + BOOT_TAG.length, close)).not.toContain('<');
    const bridgeAt = html.indexOf('<script>', close);
    expect(html.slice(close, bridgeAt)).toBe(PLAYER_TEMPLATE.slice(PLAYER_TEMPLATE.indexOf('</script>', PLAYER_TEMPLATE.indexOf(BOOT_TAG)), PLAYER_TEMPLATE.indexOf('<script>')));
    const bridge = html.slice(bridgeAt, html.indexOf('</script>', bridgeAt));
    // The player script follows the bridge at once.
    expect(html.indexOf('<script>', bridgeAt + 1)).toBe(bridgeAt + bridge.length + '</script>'.length);
    expect(bridge).toContain('"theme":"dark"');
    expect(bridge).toContain('"key":"mirelto.player.editor-preview"');
    // The bridge adds its own closing tag and no other.
    expect(html.match(/<\/script/gi)!.length).toBe(PLAYER_TEMPLATE.match(/<\/script/gi)!.length + 1);
    expect(html).toContain('<title>Mirelto player</title>');
  });

  it('leaves out the language and the author flag when not asked', () => {
    const html = buildPreviewDocument(PLAYER_TEMPLATE, course, {});
    const open = html.indexOf(BOOT_TAG);
    expect(Object.keys(JSON.parse(html.slice(open + BOOT_TAG.length, html.indexOf('</script>', open))))).toEqual(['course', 'scope']);
  });

  it('refuses a template that is not the player', () => {
    expect(() => buildPreviewDocument('<html></html>', course)).toThrow('the template does not look like the course player');
  });
});
