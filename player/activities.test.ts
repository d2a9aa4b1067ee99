// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { Ai } from './ai';
import { JudgeView, meetsWordLimits, QuizView, FormView, BoolView, wordCount } from './activities';
import { StepViews } from './registry';
import { Texts } from './texts';
import { DynamicView, ReadingView, Sandbox, type StepNode, type ViewRecord } from './views';

const texts = new Texts('en');
const tl = (text: string) => [{ lang: 'en', text }];

function view<T>(step: Record<string, unknown>, extra: Partial<ViewRecord> = {}): T {
  return StepViews.create({ step: step as StepNode, texts, isLive: true, vars: {}, ai: new Ai(''), ...extra }) as T;
}

function mount(html: string): HTMLElement {
  document.body.innerHTML = '<div id="area">' + html + '</div>';
  return document.getElementById('area')!;
}

const quiz = {
  id: 'q1',
  type: 'quiz',
  content: {
    items: [
      { key: 'pick', question: tl('Q1'), options: [{ value: 'a', label: tl('A'), correct: false }, { value: 'b', label: tl('B'), correct: true }, { value: 'c', label: tl('C'), correct: false }] },
      { question: tl('Q2'), options: [{ value: 'x', label: tl('X'), correct: true }, { value: 'y', label: tl('Y'), correct: false }] },
    ],
  },
};

describe('QuizView', () => {
  it('answers with digits, first question first; a digit without an option is not handled', () => {
    const v = view<QuizView>(quiz);
    expect(v.isReady).toBe(false);
    expect(v.handleKey('4')).toBe(false);
    expect(v.handleKey('0')).toBe(false);
    expect(v.handleKey('2')).toBe(true);
    expect(v.handleKey('3')).toBe(false);
    expect(v.handleKey('1')).toBe(true);
    expect(v.isReady).toBe(true);
    expect(v.handleKey('1')).toBe(false);
    expect(v.collect()).toEqual({ answer: [1, 0], vars: { 'q1.score': 2, 'q1.total': 2, 'q1.percent': 100, 'q1.pick': 'b' } });
  });

  it('keeps the first answer, marks right and wrong, and scores it', () => {
    const v = view<QuizView>(quiz);
    const click = (q: number, o: number) => {
      const el = document.createElement('button');
      el.setAttribute('data-question', String(q));
      el.setAttribute('data-option', String(o));
      v.handleAction('quiz-option', el);
    };
    click(0, 0);
    click(0, 1);
    click(1, 1);
    const area = mount(v.render());
    expect(area.querySelector('.mirelto-player-step-option-wrong')?.textContent).toContain('A');
    expect(area.querySelectorAll('.mirelto-player-step-option-correct')).toHaveLength(2);
    expect(area.querySelectorAll('button:disabled')).toHaveLength(5);
    expect(area.querySelectorAll('.mirelto-player-step-verdict-no')).toHaveLength(2);
    expect(v.collect().vars).toEqual({ 'q1.score': 0, 'q1.total': 2, 'q1.percent': 0, 'q1.pick': 'a' });
  });

  it('shows a stored answer read-only in review and refuses changes', () => {
    const v = view<QuizView>(quiz, { isLive: false, answer: [1, null] });
    expect(v.choices).toEqual([1, null]);
    expect(v.handleKey('1')).toBe(false);
    expect(mount(v.render()).querySelectorAll('button:not(:disabled)')).toHaveLength(0);
  });
});

describe('form word limits', () => {
  it.each([
    ['', 0],
    ['  one  two\tthree\nfour ', 4],
  ])('counts %j as %i words', (text, n) => {
    expect(wordCount(text)).toBe(n);
  });

  it.each([
    [{}, '', true],
    [{ 'min-words': 20 }, '   ', true],
    [{ 'min-words': 20, required: true }, '', false],
    [{ 'min-words': 20 }, 'one two three four five', false],
    [{ 'min-words': 2, 'max-words': 3 }, 'one two three', true],
    [{ 'max-words': 3 }, 'one two three four', false],
  ])('field %j with %j meets its limits: %s', (field, value, ok) => {
    expect(meetsWordLimits(field, value)).toBe(ok);
  });
});

describe('FormView', () => {
  const form = {
    id: 'f1',
    type: 'form',
    content: {
      items: [
        { key: 'goals', type: 'check', required: true, label: tl('Goals'), options: [{ value: 'career', label: tl('C') }, { value: 'hobby', label: tl('H') }] },
        { key: 'essay', type: 'text-area', label: tl('Essay'), 'min-words': 3, 'max-words': 200 },
        { key: 'level', type: 'select', label: tl('Level'), options: [{ value: 'low', label: tl('**Low**') }] },
      ],
    },
  };

  it('keeps checked values in the order they were ticked, and unticking removes', () => {
    const v = view<FormView>(form);
    const area = mount(v.render());
    const [career, hobby] = Array.from(area.querySelectorAll<HTMLInputElement>('input[type="checkbox"]'));
    expect(v.isReady).toBe(false);
    hobby.checked = true;
    v.handleInput(hobby);
    career.checked = true;
    v.handleInput(career);
    expect(v.values.goals).toEqual(['hobby', 'career']);
    hobby.checked = false;
    v.handleInput(hobby);
    expect(v.values.goals).toEqual(['career']);
    expect(v.isReady).toBe(true);
    career.checked = false;
    v.handleInput(career);
    expect(v.isReady).toBe(false);
  });

  it('updates the word counter in place, warning only on a non-blank text outside the limits', () => {
    const onChange = vi.fn();
    const v = view<FormView>(form, { onChange, answer: { goals: ['career'] } });
    const area = mount(v.render());
    const essay = area.querySelector<HTMLTextAreaElement>('textarea')!;
    expect(essay.rows).toBe(12);
    const counter = area.querySelector('[data-words="essay"]')!;
    expect(counter.textContent).toBe('0 words · at least 3, at most 200');
    essay.value = 'two words';
    v.handleInput(essay);
    expect(counter.textContent).toBe('2 words · at least 3, at most 200');
    expect(counter.classList.contains('-off')).toBe(true);
    expect(v.isReady).toBe(false);
    expect(onChange).toHaveBeenLastCalledWith(false);
    essay.value = 'now three words';
    v.handleInput(essay);
    expect(counter.classList.contains('-off')).toBe(false);
    expect(v.collect()).toEqual({
      answer: { goals: ['career'], essay: 'now three words', level: '' },
      vars: { 'f1.goals': ['career'], 'f1.essay': 'now three words', 'f1.level': '' },
    });
  });

  it('labels controls by field id, shows select options as plain text, and disables everything in review', () => {
    const live = mount(view<FormView>(form).render());
    expect(live.querySelector('label[for="field-f1-essay"]')).not.toBeNull();
    expect(live.querySelector('select option:disabled')?.textContent).toBe('Choose an option');
    expect(live.querySelector('select option[value="low"]')?.textContent).toBe('**Low**');
    const review = view<FormView>(form, { isLive: false });
    const area = mount(review.render());
    expect(area.querySelectorAll('input:not(:disabled), textarea:not(:disabled), select:not(:disabled)')).toHaveLength(0);
    const box = area.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    box.checked = true;
    review.handleInput(box);
    expect(review.values.goals).toEqual([]);
  });
});

describe('BoolView', () => {
  it('starts from the default and completes with it', () => {
    const v = view<BoolView>({ id: 'b1', type: 'bool', content: { question: tl('?'), default: false } });
    expect(v.isReady).toBe(true);
    expect(v.collect()).toEqual({ answer: false, vars: { 'b1.answer': false } });
    const html = mount(view<BoolView>({ id: 'b1', type: 'bool', content: { question: tl('?'), 'yes-label': tl('Sure') } }).render());
    expect(Array.from(html.querySelectorAll('button')).map((b) => b.textContent)).toEqual(['Sure', 'No']);
  });
});

describe('JudgeView, author copy', () => {
  const score = {
    id: 's1',
    type: 'score',
    content: {
      state: { task: 'T', answer: '{{STORAGE: f1.text}}', parts: ['{{STORAGE: f1.text}}', 'x'] },
      items: [{ key: 'clarity', instructions: 'How clear?', criteria: ['0', '1', '2'], points: [0, 100, 200] }],
    },
  };

  it('spreads a level over its two neighbours', () => {
    expect(JudgeView.spread(1.3, 3)).toEqual({ '0': 0, '1': 0.7, '2': 0.3 });
    expect(JudgeView.spread(7, 3)).toEqual({ '0': 0, '1': 0, '2': 1 });
    expect(JudgeView.spread('x', 2)).toEqual({ '0': 1, '1': 0 });
    expect(JudgeView.spread(1, 0)).toEqual({});
  });

  it('computes level, spread, points, total and percent from the panel', () => {
    const v = view<JudgeView>(score, { isPreview: true });
    expect(v.picked).toEqual({ clarity: 1 });
    const area = mount(v.render());
    const box = area.querySelector<HTMLInputElement>('input[type="number"][data-field="judge-level"]')!;
    box.value = '1.57';
    v.handleInput(box);
    expect(v.collect()).toEqual({
      answer: { picked: { clarity: 1.57 }, conf: {} },
      vars: {
        's1.clarity': 1.57,
        's1.clarity-confidence': 1,
        's1.clarity~spread': { '0': 0, '1': 0.43, '2': 0.57 },
        's1.clarity-points': 157,
        's1.total': 157,
        's1.percent': 79,
      },
    });
  });

  it('clamps typed values to the scale and keeps the other control in step', () => {
    const v = view<JudgeView>(score, { isPreview: true });
    const area = mount(v.render());
    const [slider, box] = Array.from(area.querySelectorAll<HTMLInputElement>('[data-field="judge-level"]'));
    box.value = '9';
    v.handleInput(box);
    expect(box.value).toBe('2.00');
    v.sync(area);
    expect(slider.value).toBe('2');
    expect(area.querySelector('[data-levels="clarity"] li.-on')?.textContent).toContain('2');
    const conf = area.querySelector<HTMLInputElement>('input[type="number"][data-field="judge-conf"]')!;
    conf.value = '';
    v.handleInput(conf);
    expect(v.conf.clarity).toBeUndefined();
    conf.value = '1.5';
    v.handleInput(conf);
    expect(v.conf.clarity).toBe(1);
    expect(conf.value).toBe('1.00');
  });

  it('leaves noul at one half with no confidence key, and needs a click for choice', () => {
    const noul = view<JudgeView>({ id: 'n1', type: 'noul', content: { state: { s: 'x' }, items: [{ key: 'ok', instructions: 'OK?' }] } }, { isPreview: true });
    expect(noul.collect().vars).toEqual({ 'n1.ok': 0.5 });
    const choice = view<JudgeView>(
      { id: 'c1', type: 'choice', content: { state: { s: 'x' }, items: [{ key: 'track', instructions: 'Which?', criteria: { fast: 'quick', slow: null } }] } },
      { isPreview: true },
    );
    expect(choice.isReady).toBe(false);
    expect(choice.collect()).toEqual({ answer: { picked: {}, conf: {} } });
    const button = mount(choice.render()).querySelector('[data-value="slow"]')!;
    choice.handleAction('judge-pick', button);
    expect(choice.collect().vars).toEqual({ 'c1.track': 'slow', 'c1.track-confidence': 1 });
  });

  it('builds the request with the state resolved on the progress record', () => {
    const v = view<JudgeView>(score, { isPreview: true, vars: { 'f1.text': 'mine' }, judgeModel: 'jev-1.13.0' });
    const request = v.request();
    expect(Object.keys(request)).toEqual(['model', 'state', 'questions']);
    expect(request).toEqual({
      model: 'jev-1.13.0',
      state: { task: 'T', answer: 'mine', parts: ['mine', 'x'] },
      questions: { clarity: { type: 'score', instructions: 'How clear?', criteria: ['0', '1', '2'] } },
    });
  });
});

describe('JudgeView, student copy', () => {
  const node = { id: 's1', type: 'score', content: { state: { s: 'x' }, items: [{ key: 'k', instructions: 'i', criteria: ['a', 'b'] }] } };

  it.each([
    ['a judgement', { judged: true, vars: { 's1.k': 1 } }, { 's1.k': 1 }],
    ['no judgement', { judged: false, vars: { 's1.k': 1 } }, {}],
    ['a failure', new Error('not a judgement'), {}],
  ])('advances by itself after %s, keeping only the keys the host gave', async (_name, outcome, keys) => {
    const ai = new Ai('');
    vi.spyOn(ai, 'judge').mockImplementation(() => (outcome instanceof Error ? Promise.reject(outcome) : Promise.resolve(outcome as never)));
    const onAdvance = vi.fn();
    const v = view<JudgeView>(node, { ai, onAdvance });
    expect(mount(v.render()).textContent).toContain('Deciding the next step');
    v.mountEffects();
    v.mountEffects();
    expect(ai.judge).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(onAdvance).toHaveBeenCalled());
    expect(v.isReady).toBe(true);
    expect(v.collect()).toEqual({ vars: keys });
  });

  it('drops a late result once the view is gone, and never asks in review', async () => {
    const ai = new Ai('');
    let resolve!: (v: { judged: boolean; vars: Record<string, unknown> }) => void;
    vi.spyOn(ai, 'judge').mockReturnValue(new Promise((r) => (resolve = r)));
    const onAdvance = vi.fn();
    const v = view<JudgeView>(node, { ai, onAdvance });
    v.mountEffects();
    v.destroy();
    resolve({ judged: true, vars: {} });
    await Promise.resolve();
    expect(onAdvance).not.toHaveBeenCalled();
    const review = view<JudgeView>(node, { ai, isLive: false });
    review.mountEffects();
    expect(ai.judge).toHaveBeenCalledTimes(1);
    expect(review.render()).toContain('Step completed');
  });
});

describe('content views', () => {
  it('shows a stored dynamic text without asking again, live or in review', () => {
    const ai = new Ai('');
    const generate = vi.spyOn(ai, 'generate');
    for (const isLive of [true, false]) {
      const v = view<DynamicView>({ id: 'dm1', type: 'dynamic-md', content: {} }, { ai, isLive, answer: 'Stored <b>text</b>' });
      v.mountEffects();
      expect(v.render()).toContain('Stored &lt;b&gt;text&lt;/b&gt;');
      expect(v.collect()).toEqual({ answer: 'Stored <b>text</b>', vars: { 'dm1.text': 'Stored <b>text</b>' } });
    }
    expect(generate).not.toHaveBeenCalled();
  });

  it('fails with a retry, can be left, and stores nothing after a failure', async () => {
    const ai = new Ai('');
    vi.spyOn(ai, 'generate').mockRejectedValue(new Error('x'));
    const v = view<DynamicView>({ id: 'dm1', type: 'dynamic-md', content: {} }, { ai });
    v.mountEffects();
    expect(v.isReady).toBe(false);
    await vi.waitFor(() => expect(v.status).toBe('failed'));
    expect(v.render()).toContain('data-action="generate"');
    expect(v.isReady).toBe(true);
    expect(v.collect()).toEqual({ answer: null, vars: {} });
  });

  it('shows an unknown type as a reading step', () => {
    const v = view<ReadingView>({ id: 'x1', type: 'mystery', content: { item: tl('**hi**') } });
    expect(v).toBeInstanceOf(ReadingView);
    expect(v.render()).toBe('<div class="mirelto-player-step-prose"><p><strong>hi</strong></p></div>');
    expect(StepViews.iconFor('mystery')).toBe(StepViews.iconFor('static-md'));
  });
});

describe('Sandbox', () => {
  it('frames content without same-origin rights and clamps reported heights', () => {
    const id = Sandbox.nextId();
    expect(id).toMatch(/^mirelto-player-sandbox-\d+$/);
    const area = mount(Sandbox.frameHtml(id, 'A "title"'));
    const frame = area.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-popups allow-popups-to-escape-sandbox');
    expect(frame.getAttribute('title')).toBe('A "title"');
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    // A report that is not a number is not a height report: the frame keeps its height.
    for (const [reported, shown] of [[10, '80px'], [10000, '4000px'], ['tall', '4000px'], [500, '500px']] as const) {
      Sandbox.resize(new MessageEvent('message', { data: { mirelto: 'height', id, height: reported } }));
      expect(frame.style.height).toBe(shown);
    }
    Sandbox.resize(new MessageEvent('message', { data: { mirelto: 'other', id, height: 900 } }));
    expect(frame.style.height).toBe('500px');
  });

  it('writes a document with the direction, base target and a height report', () => {
    const doc = Sandbox.documentFor('slot-1', '<p>x</p>', 'rtl');
    expect(doc).toMatch(/^<!doctype html><html dir="rtl"><head><meta charset="utf-8">/);
    expect(doc).toContain('<base target="_blank">');
    expect(doc).toContain('mirelto:"height",id:id');
  });
});

describe('any content', () => {
  const TYPES = ['static-md', 'static-html', 'dynamic-md', 'dynamic-html', 'quiz', 'form', 'bool', 'choice', 'score', 'noul', 'other'];

  it('every view draws, reports readiness and collects without throwing, whatever the node holds', async () => {
    const fc = await import('fast-check');
    fc.assert(
      fc.property(
        fc.constantFrom(...TYPES),
        fc.jsonValue(),
        fc.jsonValue(),
        fc.boolean(),
        fc.boolean(),
        (type, content, answer, isLive, isPreview) => {
          const v = StepViews.create({ step: { id: 'x1', type, content, title: content } as StepNode, texts, isLive, isPreview, answer, vars: {}, ai: new Ai('') });
          expect(typeof v.render()).toBe('string');
          expect(typeof v.isReady).toBe('boolean');
          v.collect();
        },
      ),
      { numRuns: 400 },
    );
  });
});
