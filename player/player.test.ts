// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSamplerLookup } from './ai';
import { bootBlock, replaceBootText } from './boot';
import { Player, replayPlayer, startPlayer } from './player';

const tl = (text: string) => [{ lang: 'en', text }];
const info = { 'course-id': 'id1', version: '2.0.0', 'source-language': 'en', 'other-languages': ['fr'], title: tl('Course'), start: 'sm1' };

function page(boot: string): void {
  document.body.innerHTML =
    '<div id="mirelto-player" class="mirelto-player"></div>' + replaceBootText(bootBlock({}), boot);
}

function play(course: unknown, extra: Record<string, unknown> = {}): Player {
  page(JSON.stringify({ course, ...extra }));
  return startPlayer()!;
}

const click = (selector: string) => (document.querySelector(selector) as HTMLElement).click();
const key = (k: string, target: EventTarget = document.body) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

let storage: Map<string, string>;
let player: Player | null = null;
beforeEach(() => {
  storage = new Map();
  vi.stubGlobal('localStorage', { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => storage.set(k, v) });
  vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('offline')));
  resetSamplerLookup();
  window.scrollTo = () => undefined;
});
afterEach(() => {
  player?.destroy();
  player = null;
  vi.unstubAllGlobals();
});

const stored = () => JSON.parse(storage.get('mirelto.player.id1@2.0.0')!);

describe('loading', () => {
  it.each([
    ['a boot block that is not JSON', '{"course":', /JSON/],
    ['no course at all', '{}', /^this file carries no readable course$/],
    ['a course without nodes', JSON.stringify({ course: { nodes: [], edges: [] } }), /^this file carries no readable course$/],
  ])('shows only the error for %s and writes nothing', (_name, boot, message) => {
    page(boot);
    player = startPlayer();
    const root = document.getElementById('mirelto-player')!;
    expect(root.children).toHaveLength(1);
    expect(root.querySelector('.mirelto-player-error')?.textContent).toMatch(message);
    expect(storage.size).toBe(0);
  });

  it('writes the normalised record at once and opens on the welcome screen', () => {
    player = play({ info, nodes: [{ id: 'sm1', type: 'static-md', title: tl('One'), content: { item: tl('x') } }], edges: [] });
    expect(stored()).toEqual({ lang: 'en', isLanguageChosen: false, currentId: 'sm1', history: [], vars: {}, answers: {} });
    expect(document.querySelector('.mirelto-player-welcome')).not.toBeNull();
    expect(document.querySelector('.mirelto-player-journey')?.children).toHaveLength(0);
    expect(document.title).toBe('Course');
  });

  it('uses the boot scope when given', () => {
    player = play({ info, nodes: [{ id: 'sm1', type: 'static-md', content: {} }], edges: [] }, { scope: 'editor-preview' });
    expect(storage.has('mirelto.player.editor-preview')).toBe(true);
  });
});

describe('walking the graph', () => {
  const loop = {
    info,
    nodes: [
      { id: 'sm1', type: 'static-md', title: tl('Intro'), content: { item: tl('x') } },
      { id: 'dm1', type: 'dynamic-md', title: tl('Made'), content: { prompt: tl('p') } },
      { id: 'q1', type: 'quiz', title: tl('Quiz'), content: { items: [{ question: tl('?'), options: [{ value: 'a', label: tl('A'), correct: true }, { value: 'b', label: tl('B'), correct: false }] }] } },
      { id: 'sm2', type: 'static-md', title: tl('End'), content: { item: tl('y') } },
    ],
    edges: [
      { from: 'sm1', to: 'dm1' },
      { from: 'dm1', to: 'q1' },
      { from: 'q1', to: 'sm2', when: { key: 'q1.percent', operator: 'gte', value: 100 } },
      { from: 'q1', to: 'dm1' },
    ],
  };

  it('loops back: the quiz is answered anew, the written text is kept, old keys stay until replaced', async () => {
    player = play(loop);
    click('[data-action="start"]');
    expect(document.querySelector('.mirelto-player-step-number')?.textContent).toBe('Step 01');
    click('[data-action="complete"]');
    // dm1: no AI reachable in this page.
    await vi.waitFor(() => expect(document.querySelector('.mirelto-player-step-prose')?.textContent).toContain('cannot reach'));
    click('[data-action="complete"]');
    key('2');
    expect(document.querySelector('.mirelto-player-step-verdict-no')).not.toBeNull();
    click('[data-action="complete"]');
    // Back on dm1 through the fallback: same text, no new request.
    expect(stored().currentId).toBe('dm1');
    expect(document.querySelector('.mirelto-player-step-prose')?.textContent).toContain('cannot reach');
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(stored().answers.q1).toEqual([1]);
    click('[data-action="complete"]');
    // Re-entering the quiz drops its stored answer but keeps its keys until it is completed again.
    expect(stored().answers.q1).toBeUndefined();
    expect(stored().vars['q1.percent']).toBe(0);
    expect(document.querySelectorAll('.mirelto-player-step-option:disabled')).toHaveLength(0);
    key('1');
    click('[data-action="complete"]');
    expect(stored().vars['q1.percent']).toBe(100);
    expect(stored().history).toEqual(['sm1', 'dm1', 'q1', 'dm1', 'q1']);
    click('[data-action="complete"]');
    expect(stored().currentId).toBeNull();
    expect(document.querySelector('.mirelto-player-progress')?.getAttribute('aria-valuenow')).toBe('100');
    expect(document.querySelector('.mirelto-player-progress-value')?.textContent).toBe('Course finished');
    const stats = Array.from(document.querySelectorAll('.mirelto-player-stat')).map((s) => s.textContent);
    expect(stats).toEqual(['Steps4', 'Correct answers1/1']);
    expect(document.querySelector('.mirelto-player-journey-finish.mirelto-player-journey-active')).not.toBeNull();
  });

  it('clears the keys of a judgement that judged nothing this time', async () => {
    const course = {
      info,
      nodes: [
        { id: 'sm1', type: 'static-md', content: {} },
        { id: 's1', type: 'score', content: { state: { s: 'x' }, items: [{ key: 'k', instructions: 'i', criteria: ['a', 'b'] }] } },
        { id: 'sm2', type: 'static-md', content: {} },
      ],
      edges: [
        { from: 'sm1', to: 's1' },
        { from: 's1', to: 'sm2' },
      ],
    };
    storage.set('mirelto.player.id1@2.0.0', JSON.stringify({ lang: 'en', currentId: 'sm1', history: ['sm1', 's1', 'sm2'], vars: { 's1.k': 1, 's1.k-confidence': 0.9 }, answers: {} }));
    player = play(course);
    expect(document.querySelector('.mirelto-player-step-number')?.textContent).toBe('Step 04');
    click('[data-action="complete"]');
    await vi.waitFor(() => expect(stored().currentId).toBe('sm2'));
    expect(stored().vars).toEqual({});
    // Only the click on "Next" made a toast; the automatic advance makes none.
    expect(document.querySelectorAll('.mirelto-player-toast')).toHaveLength(1);
  });

  it('takes Enter only when "Next" is enabled and never from a text field', () => {
    const course = {
      info,
      nodes: [
        { id: 'f1', type: 'form', content: { items: [{ key: 'a', type: 'text-line', label: tl('A'), required: true }] } },
        { id: 'sm1', type: 'static-md', content: {} },
      ],
      edges: [{ from: 'f1', to: 'sm1' }],
    };
    player = play({ ...course, info: { ...info, start: 'f1' } });
    click('[data-action="start"]');
    key('Enter');
    expect(stored().history).toEqual([]);
    const input = document.querySelector('input[data-field="a"]') as HTMLInputElement;
    input.value = 'hello';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    expect((document.querySelector('[data-action="complete"]') as HTMLButtonElement).disabled).toBe(false);
    // Typing did not redraw the body: the same input element is still there.
    expect(document.querySelector('input[data-field="a"]')).toBe(input);
    key('Enter', input);
    expect(stored().history).toEqual([]);
    key('Enter');
    expect(stored().history).toEqual(['f1']);
    expect(stored().vars).toEqual({ 'f1.a': 'hello' });
    // Enter on a journey item's button belongs to that button: it does not complete the current step.
    const item = document.querySelector('.mirelto-player-journey-done button') as HTMLButtonElement;
    key('Enter', item);
    expect(stored().history).toEqual(['f1']);
    item.click();
    expect(document.querySelector('.mirelto-player-review')).not.toBeNull();
    expect(document.querySelector('.mirelto-player-journey-done.mirelto-player-journey-active')?.getAttribute('data-step')).toBe('f1');
  });
});

describe('language and restart', () => {
  const course = {
    info,
    nodes: [
      { id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'One' }, { lang: 'fr', text: 'Un' }], content: {} },
      { id: 'sm2', type: 'static-md', content: {} },
    ],
    edges: [{ from: 'sm1', to: 'sm2' }],
  };

  it('chooses a course language by hand, keeps it over a restart, and ignores others', () => {
    player = play(course);
    const select = document.querySelector('.mirelto-player-lang-select') as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.value)).toEqual(['en', 'fr']);
    select.value = 'fr';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    expect(document.documentElement.lang).toBe('fr');
    expect(stored()).toMatchObject({ lang: 'fr', isLanguageChosen: true });
    player.chooseLanguage('de');
    expect(stored().lang).toBe('fr');
    click('[data-action="start"]');
    click('[data-action="complete"]');
    click('[data-action="restart"]');
    expect(document.querySelector('.mirelto-player-confirm-question')?.textContent).toBe('Effacer votre progression et recommencer ce cours ?');
    expect(document.activeElement?.getAttribute('data-action')).toBe('restart-confirm');
    key('Escape');
    expect(document.querySelector('.mirelto-player-confirm')).toBeNull();
    click('[data-action="restart"]');
    click('[data-action="restart-confirm"]');
    expect(stored()).toEqual({ lang: 'fr', isLanguageChosen: true, currentId: 'sm1', history: [], vars: {}, answers: {} });
    expect(document.querySelector('.mirelto-player-welcome')).not.toBeNull();
  });

  it('hides the selector for a course in one language', () => {
    player = play({ ...course, info: { ...info, 'other-languages': [] } });
    expect((document.querySelector('.mirelto-player-lang') as HTMLElement).hidden).toBe(true);
  });
});

describe('playing another boot text in the same page', () => {
  const course = (second: string, extra: Record<string, unknown> = {}) => ({
    info: { ...info, ...extra },
    nodes: [
      { id: 'sm1', type: 'static-md', title: tl('One'), content: {} },
      { id: second, type: 'static-md', title: tl('Two'), content: {} },
      { id: 'sm3', type: 'static-md', title: tl('Three'), content: {} },
    ],
    edges: [
      { from: 'sm1', to: second },
      { from: second, to: 'sm3' },
    ],
  });
  const edited = (c: ReturnType<typeof course>) => {
    c.nodes[1].title = tl('Two, edited');
    return c;
  };

  it('starts over on the stored state with the edited course, as a fresh page would', () => {
    player = play(course('sm2'));
    click('[data-action="start"]');
    click('[data-action="complete"]');
    document.title = 'changed by the old player';
    player = replayPlayer(player, JSON.stringify({ course: edited(course('sm2')) }), 'Mirelto player');
    expect(document.querySelector('.mirelto-player-step-title')?.textContent).toBe('Two, edited');
    expect(document.querySelectorAll('.mirelto-player-view')).toHaveLength(1);
    expect(document.title).toBe('Course');
    // One player answers: one click is one step.
    click('[data-action="complete"]');
    expect(stored()).toMatchObject({ currentId: 'sm3', history: ['sm1', 'sm2'] });
  });

  it('starts afresh when the node the student was on is gone, with the page title when the course has none', () => {
    player = play(course('sm2'));
    click('[data-action="start"]');
    click('[data-action="complete"]');
    player = replayPlayer(player, JSON.stringify({ course: course('renamed', { title: [] }) }), 'Mirelto player');
    expect(document.querySelector('.mirelto-player-welcome')).not.toBeNull();
    expect(stored()).toMatchObject({ currentId: 'sm1', history: [] });
    expect(document.title).toBe('Mirelto player');
  });

  it('shows only the load error for a boot text it cannot read', () => {
    player = play(course('sm2'));
    player = replayPlayer(player, '{"course":', 'Mirelto player');
    const root = document.getElementById('mirelto-player')!;
    expect(root.children).toHaveLength(1);
    expect(root.querySelector('.mirelto-player-error')?.textContent).toMatch(/JSON/);
  });
});
