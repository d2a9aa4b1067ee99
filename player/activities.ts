// Step views of the nodes the student answers (quiz, form, bool) and of the judgement nodes.
import { button, el } from './html';
import { icon } from './icons';
import { handJudgementKeys, resolveState, spreadWeights } from './rules';
import { StepView, type Collected, type Vars } from './views';

type Obj = Record<string, unknown>;

function obj(value: unknown): Obj {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Obj) : {};
}

function list(value: unknown): Obj[] {
  return Array.isArray(value) ? value.map(obj) : [];
}

const DIGITS = /^[1-9]$/;

/** Elements under a root whose attribute equals a value (keys are author-chosen, so no selector is built from them). */
function withAttr(root: ParentNode, attr: string, value: string, extra = ''): Element[] {
  return Array.from(root.querySelectorAll('[' + attr + ']' + extra)).filter((el) => el.getAttribute(attr) === value);
}

export class QuizView extends StepView {
  declare items: Obj[];
  declare choices: (number | null)[];

  setup(): void {
    this.items = list(this.content.items);
    this.choices = Array.isArray(this.answer)
      ? this.items.map((_q, i) => {
          const c = (this.answer as unknown[])[i];
          return typeof c === 'number' && Number.isInteger(c) ? c : null;
        })
      : this.items.map(() => null);
  }

  get isReady(): boolean {
    return this.items.length > 0 && this.choices.every((c) => c !== null);
  }

  render(): string {
    let html = '';
    this.items.forEach((q, qi) => {
      const options = list(q.options);
      const chosen = this.choices[qi];
      const answered = chosen !== null;
      let buttons = '';
      options.forEach((o, oi) => {
        let names = 'step-option';
        if (answered && o.correct === true) names += ' step-option-correct';
        if (answered && chosen === oi) names += ' step-option-chosen' + (o.correct === true ? '' : ' step-option-wrong');
        const mark = answered && o.correct === true ? icon('check') : String.fromCharCode(65 + oi);
        buttons += button(
          names,
          'quiz-option',
          el('span', 'step-mark', mark) + '<span>' + this.inline(o.label) + '</span>',
          ' data-question="' + qi + '" data-option="' + oi + '"' + (answered || !this.isLive ? ' disabled' : ''),
        );
      });
      let verdict = '';
      if (answered) {
        const right = options[chosen]?.correct === true;
        verdict = right ? el('p', 'step-verdict-ok', this.label('quizCorrect')) : el('p', 'step-verdict-no', this.label('quizWrong'));
        if (q.feedback !== undefined) verdict += el('div', 'step-explain', this.markdown(q.feedback));
      }
      html += el('li', 'step-question', el('div', 'step-command', this.markdown(q.question)) + '<div>' + buttons + '</div>' + verdict);
    });
    return el('p', 'step-hint', this.label('quizHint')) + el('ol', 'step-quiz', html);
  }

  choose(question: number, option: number): boolean {
    if (!this.isLive || this.choices[question] !== null || this.choices[question] === undefined) return false;
    if (!list(this.items[question]?.options)[option]) return false;
    this.choices[question] = option;
    this.notify();
    return true;
  }

  handleAction(action: string, element: Element): void {
    if (action !== 'quiz-option') return;
    this.choose(Number(element.getAttribute('data-question')), Number(element.getAttribute('data-option')));
  }

  handleKey(key: string): boolean {
    if (!this.isLive || !DIGITS.test(key)) return false;
    const q = this.choices.findIndex((c) => c === null);
    if (q < 0) return false;
    return this.choose(q, Number(key) - 1);
  }

  collect(): Collected {
    const vars: Vars = {};
    let score = 0;
    this.items.forEach((q, i) => {
      const c = this.choices[i];
      const option = c === null ? undefined : list(q.options)[c];
      if (option?.correct === true) score++;
    });
    const total = this.items.length;
    vars[this.id + '.score'] = score;
    vars[this.id + '.total'] = total;
    vars[this.id + '.percent'] = total ? Math.round((score / total) * 100) : 0;
    this.items.forEach((q, i) => {
      if (typeof q.key !== 'string') return;
      const c = this.choices[i];
      const option = c === null ? undefined : list(q.options)[c];
      vars[this.id + '.' + q.key] = typeof option?.value === 'string' ? option.value : '';
    });
    return { answer: this.choices.slice(), vars };
  }
}

export function wordCount(text: unknown): number {
  const t = typeof text === 'string' ? text.trim() : '';
  return t === '' ? 0 : t.split(/\s+/).length;
}

function posInt(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function meetsWordLimits(field: Obj, value: unknown): boolean {
  const min = posInt(field['min-words']);
  const max = posInt(field['max-words']);
  if (min === null && max === null) return true;
  const text = typeof value === 'string' ? value.trim() : '';
  if (text === '') return field.required !== true;
  const n = wordCount(text);
  return (min === null || n >= min) && (max === null || n <= max);
}

export class FormView extends StepView {
  declare items: Obj[];
  declare values: Record<string, string | string[]>;

  setup(): void {
    this.items = list(this.content.items);
    this.values = {};
    const stored = obj(this.answer);
    for (const f of this.items) {
      if (typeof f.key !== 'string') continue;
      const v = stored[f.key];
      if (f.type === 'check') this.values[f.key] = Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
      else this.values[f.key] = typeof v === 'string' ? v : '';
    }
  }

  get isReady(): boolean {
    return this.items.every((f) => {
      if (typeof f.key !== 'string') return true;
      const v = this.values[f.key];
      if (!meetsWordLimits(f, v)) return false;
      if (f.required !== true) return true;
      return Array.isArray(v) ? v.length > 0 : typeof v === 'string' && v.trim() !== '';
    });
  }

  fieldId(key: string): string {
    return 'field-' + this.id + '-' + key;
  }

  counterText(field: Obj): string {
    const min = posInt(field['min-words']);
    const max = posInt(field['max-words']);
    const parts: string[] = [];
    if (min !== null) parts.push(this.label('wordsMin', { min }));
    if (max !== null) parts.push(this.label('wordsMax', { max }));
    return this.label('wordCount', { count: wordCount(this.values[String(field.key)]) }) + ' · ' + parts.join(', ');
  }

  counterOff(field: Obj): boolean {
    const v = this.values[String(field.key)];
    return typeof v === 'string' && v.trim() !== '' && !meetsWordLimits(field, v);
  }

  render(): string {
    const off = this.isLive ? '' : ' disabled readonly';
    let html = '';
    if (this.content.instructions !== undefined) html += el('div', 'step-prose', this.markdown(this.content.instructions));
    let fields = '';
    for (const f of this.items) {
      if (typeof f.key !== 'string') continue;
      const key = f.key;
      const id = this.fieldId(key);
      const value = this.values[key];
      const required = f.required === true ? ' ' + el('span', 'step-required', this.label('fieldRequired')) : '';
      const label = this.inline(f.label) + required;
      const attrs = ' data-field="' + this.escape(key) + '"' + off;
      let field = '';
      if (f.type === 'radio' || f.type === 'check') {
        field += '<div role="group" aria-labelledby="' + this.escape(id) + '"><p id="' + this.escape(id) + '">' + label + '</p>';
        for (const o of list(f.options)) {
          const ov = typeof o.value === 'string' ? o.value : '';
          const checked = Array.isArray(value) ? value.includes(ov) : value === ov;
          field += el(
            'label',
            'step-pick',
            '<input type="' + (f.type === 'radio' ? 'radio' : 'checkbox') + '" name="' + this.escape(id) + '" value="' + this.escape(ov) + '"' +
              (checked ? ' checked' : '') + attrs + '> <span>' + this.inline(o.label) + '</span>',
          );
        }
        field += '</div>';
      } else {
        field += '<label for="' + this.escape(id) + '">' + label + '</label>';
        const text = typeof value === 'string' ? value : '';
        if (f.type === 'select') {
          field += '<select id="' + this.escape(id) + '"' + attrs + '><option value="" disabled' + (text === '' ? ' selected' : '') + '>' +
            this.label('selectPlaceholder') + '</option>';
          for (const o of list(f.options)) {
            const ov = typeof o.value === 'string' ? o.value : '';
            field += '<option value="' + this.escape(ov) + '"' + (ov === text && text !== '' ? ' selected' : '') + '>' +
              this.escape(this.localize(o.label)) + '</option>';
          }
          field += '</select>';
        } else if (f.type === 'text-area') {
          const rows = (posInt(f['max-words']) ?? 0) > 120 ? 12 : 4;
          field += '<textarea id="' + this.escape(id) + '" rows="' + rows + '" placeholder="' + this.label('formPlaceholder') + '"' + attrs + '>' +
            this.escape(text) + '</textarea>';
        } else {
          field += '<input type="text" id="' + this.escape(id) + '" value="' + this.escape(text) + '" placeholder="' +
            this.label('formPlaceholder') + '"' + attrs + '>';
        }
        if ((f.type === 'text-area' || f.type === 'text-line') && (posInt(f['min-words']) !== null || posInt(f['max-words']) !== null)) {
          field += el('p', 'step-words' + (this.counterOff(f) ? ' -off' : ''), this.counterText(f), ' data-words="' + this.escape(key) + '"');
        }
      }
      fields += el('div', 'step-field', field);
    }
    return html + el('div', 'step-form', fields);
  }

  handleInput(element: Element): void {
    if (!this.isLive) return;
    const key = element.getAttribute('data-field');
    const field = this.items.find((f) => f.key === key);
    if (!field || key === null) return;
    const input = element as HTMLInputElement;
    if (field.type === 'check') {
      const current = Array.isArray(this.values[key]) ? (this.values[key] as string[]).filter((v) => v !== input.value) : [];
      if (input.checked) current.push(input.value);
      this.values[key] = current;
    } else {
      this.values[key] = input.value;
    }
    const counter = withAttr(element.ownerDocument, 'data-words', key)[0];
    if (counter) {
      // The counter's text is built as markup: our own texts with escaped values.
      counter.innerHTML = this.counterText(field);
      counter.classList.toggle('-off', this.counterOff(field));
    }
    this.notify(false);
  }

  collect(): Collected {
    const vars: Vars = {};
    const answer: Obj = {};
    for (const f of this.items) {
      if (typeof f.key !== 'string') continue;
      const v = this.values[f.key];
      vars[this.id + '.' + f.key] = Array.isArray(v) ? v.slice() : v;
      answer[f.key] = Array.isArray(v) ? v.slice() : v;
    }
    return { answer, vars };
  }
}

export class BoolView extends StepView {
  declare choice: boolean | null;

  setup(): void {
    this.choice = typeof this.answer === 'boolean' ? this.answer : typeof this.content.default === 'boolean' ? this.content.default : null;
  }

  get isReady(): boolean {
    return this.choice !== null;
  }

  render(): string {
    const yes = this.localize(this.content['yes-label']) || this.label('boolYes');
    const no = this.localize(this.content['no-label']) || this.label('boolNo');
    const choice = (value: boolean, text: string): string =>
      button(
        'step-choice' + (this.choice === value ? ' step-choice-chosen' : ''),
        'bool-choice',
        this.escape(text),
        ' data-value="' + value + '" aria-pressed="' + (this.choice === value) + '"' + (this.isLive ? '' : ' disabled'),
      );
    return el('div', 'step-prose', this.markdown(this.content.question)) + el('div', 'step-choices', choice(true, yes) + choice(false, no));
  }

  handleAction(action: string, element: Element): void {
    if (action !== 'bool-choice' || !this.isLive) return;
    this.choice = element.getAttribute('data-value') === 'true';
    this.notify();
  }

  collect(): Collected {
    return { answer: this.choice, vars: { [this.id + '.answer']: this.choice } };
  }
}

export const PLAYGROUND_URL = 'https://mirelto.org/playground/';
const EXPORT_FEEDBACK_MS = 1600;

export class JudgeView extends StepView {
  declare items: Obj[];
  declare picked: Record<string, number | string>;
  declare conf: Record<string, number>;
  declare status: 'idle' | 'loading' | 'ready' | 'failed';
  declare live: Vars | null;

  static spread(value: unknown, n: number): Record<string, number> {
    const out: Record<string, number> = {};
    spreadWeights(typeof value === 'number' ? value : Number(value) || 0, n).forEach((w, i) => (out[String(i)] = w));
    return out;
  }

  get isNoul(): boolean {
    return this.step.type === 'noul';
  }

  get isChoice(): boolean {
    return this.step.type === 'choice';
  }

  get isScore(): boolean {
    return this.step.type === 'score';
  }

  scaleMax(item: Obj): number {
    if (this.isNoul) return 1;
    const n = Array.isArray(item.criteria) ? item.criteria.length : 0;
    return Math.max(1, n - 1);
  }

  setup(): void {
    this.items = Array.isArray(this.content.items) ? list(this.content.items) : [];
    this.picked = {};
    this.conf = {};
    this.status = 'idle';
    this.live = null;
    const stored = obj(this.answer);
    for (const [k, v] of Object.entries(obj(stored.picked))) if (typeof v === 'number' || typeof v === 'string') this.picked[k] = v;
    for (const [k, v] of Object.entries(obj(stored.conf))) if (typeof v === 'number') this.conf[k] = v;
    if (this.isPreview && !this.isChoice) {
      for (const item of this.items) {
        const key = String(item.key ?? '');
        if (!(key in this.picked)) this.picked[key] = this.scaleMax(item) / 2;
      }
    }
  }

  get allPicked(): boolean {
    return this.items.length > 0 && this.items.every((item) => String(item.key ?? '') in this.picked);
  }

  get isReady(): boolean {
    if (this.isPreview) return this.allPicked;
    return this.status === 'ready' || this.status === 'failed';
  }

  request(): { model: string; state: Obj; questions: Obj } {
    const questions: Obj = {};
    for (const item of this.items) {
      const q: Obj = { type: this.step.type, instructions: typeof item.instructions === 'string' ? item.instructions : '' };
      if (item.criteria !== null && item.criteria !== undefined) q.criteria = item.criteria;
      Object.defineProperty(questions, String(item.key ?? ''), { value: q, enumerable: true, writable: true, configurable: true });
    }
    return { model: this.judgeModel, state: resolveState(this.content.state, this.vars), questions };
  }

  render(): string {
    if (!this.isPreview) {
      if (!this.isLive) return this.noticeHtml('check', this.label('stepDone'));
      return this.pendingHtml('judging', 2);
    }
    const off = this.isLive ? '' : ' disabled';
    let html = el('p', 'judge-note', this.label('judgePreview'));
    for (const item of this.items) {
      const key = String(item.key ?? '');
      const k = this.escape(key);
      // A slider and a number box bound to one value of the item; the slider is labelled by `rangeAttrs`.
      const pair = (field: string, max: number, value: number, label: string, rangeAttrs: string): string => {
        const common = ' min="0" max="' + max + '" step="0.01" data-field="' + field + '" data-key="' + k + '"' + off;
        return (
          '<input type="range"' + rangeAttrs + common + ' value="' + value + '">' +
          '<input type="number" aria-label="' + label + '"' + common + ' value="' + value.toFixed(2) + '">'
        );
      };
      let body = '<legend>' + this.escape(item.instructions) + '</legend>';
      if (this.isChoice) {
        let picks = '';
        for (const [name, description] of Object.entries(obj(item.criteria))) {
          picks += button(
            'judge-pick' + (this.picked[key] === name ? ' -on' : ''),
            'judge-pick',
            '<code>' + this.escape(name) + '</code>' + (typeof description === 'string' && description ? '<span>' + this.escape(description) + '</span>' : ''),
            ' data-key="' + k + '" data-value="' + this.escape(name) + '"' + off,
          );
        }
        body += el('div', 'judge-picks', picks);
      } else {
        const value = Number(this.picked[key] ?? 0);
        const label = this.label('judgeValue');
        const levels = this.isNoul
          ? [this.escape(obj(item.criteria).false ?? this.label('boolNo')), this.escape(obj(item.criteria).true ?? this.label('boolYes'))]
          : (Array.isArray(item.criteria) ? item.criteria : []).map((c) => this.escape(c));
        body +=
          el('div', 'judge-row', pair('judge-level', this.scaleMax(item), value, label, ' aria-label="' + label + '"')) +
          el(
            'ol',
            'judge-levels',
            levels.map((text, i) => '<li' + (Math.round(value) === i ? ' class="-on"' : '') + '><b>' + i + '</b> ' + text + '</li>').join(''),
            ' start="0" data-levels="' + k + '"',
          );
      }
      if (!this.isNoul) {
        const label = this.label('judgeConfidence');
        body += el(
          'div',
          'judge-row',
          '<label for="mirelto-conf-' + k + '">' + label + '</label>' + pair('judge-conf', 1, this.conf[key] ?? 1, label, ' id="mirelto-conf-' + k + '"'),
        );
      }
      html += el('fieldset', 'judge-item', body);
    }
    if (this.items.length) {
      html += el(
        'div',
        'judge-export',
        button('button button-small', 'judge-export', icon('download') + '<span>' + this.label('judgeExport') + '</span>') +
          '<p>' + this.label('judgeExportHint') + ' <a href="' + PLAYGROUND_URL + '" target="_blank" rel="noopener noreferrer">' +
          PLAYGROUND_URL.replace(/^https?:\/\//, '') + '</a></p>',
      );
    }
    return el('div', 'judge', html);
  }

  mountEffects(): void {
    if (this.isPreview || !this.isLive || this.status !== 'idle') return;
    this.status = 'loading';
    this.ai.judge(this.id).then(
      (result) => {
        if (this.isDestroyed) return;
        this.live = result.judged ? result.vars : null;
        this.status = result.judged ? 'ready' : 'failed';
        this.onAdvance();
      },
      () => {
        if (this.isDestroyed) return;
        this.live = null;
        this.status = 'failed';
        this.onAdvance();
      },
    );
  }

  handleAction(action: string, element: Element): void {
    if (action === 'judge-export') {
      this.download(element);
      return;
    }
    if (action !== 'judge-pick' || !this.isPreview || !this.isLive) return;
    const key = element.getAttribute('data-key');
    const value = element.getAttribute('data-value');
    if (key === null || value === null) return;
    this.picked[key] = value;
    this.notify();
  }

  handleInput(element: Element): void {
    if (!this.isPreview || !this.isLive) return;
    const field = element.getAttribute('data-field');
    const key = element.getAttribute('data-key');
    const item = this.items.find((i) => String(i.key ?? '') === key);
    if (!item || key === null || (field !== 'judge-level' && field !== 'judge-conf')) return;
    const input = element as HTMLInputElement;
    if (input.value.trim() === '') return;
    const max = field === 'judge-level' ? this.scaleMax(item) : 1;
    const n = Number(input.value);
    const value = Math.min(max, Math.max(0, Number.isFinite(n) ? n : 0));
    if (input.type === 'number' && value !== n) input.value = value.toFixed(2);
    if (field === 'judge-level') this.picked[key] = value;
    else this.conf[key] = value;
    this.notify(false);
  }

  sync(root: Element): void {
    if (!this.isPreview) return;
    const active = root.ownerDocument.activeElement;
    for (const item of this.items) {
      const key = String(item.key ?? '');
      const level = Number(this.picked[key] ?? 0);
      const pairs: [string, number][] = [['judge-level', level]];
      if (!this.isNoul) pairs.push(['judge-conf', this.conf[key] ?? 1]);
      for (const [field, value] of pairs) {
        for (const el of withAttr(root, 'data-key', key, '[data-field="' + field + '"]') as HTMLInputElement[]) {
          if (el === active) continue;
          el.value = el.type === 'number' ? value.toFixed(2) : String(value);
        }
      }
      if (!this.isChoice) {
        for (const levels of withAttr(root, 'data-levels', key)) {
          levels.querySelectorAll('li').forEach((li, i) => li.classList.toggle('-on', Math.round(level) === i));
        }
      }
    }
  }

  download(button: Element): void {
    const text = JSON.stringify(this.request(), null, 2) + '\n';
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = this.id + '-systemone.json';
    document.body.appendChild(a);
    a.click();
    a.remove();
    const label = button.querySelector('span');
    if (label) label.textContent = this.texts.get('judgeExportDone');
    setTimeout(() => URL.revokeObjectURL(url), EXPORT_FEEDBACK_MS);
    setTimeout(() => {
      if (label && label.isConnected) label.textContent = this.texts.get('judgeExport');
    }, EXPORT_FEEDBACK_MS);
  }

  collect(): Collected {
    if (!this.isPreview) return { vars: this.live ?? {} };
    const answer = { picked: { ...this.picked }, conf: { ...this.conf } };
    if (!this.allPicked) return { answer };
    const result = handJudgementKeys(this.step, this.picked, this.conf);
    return { answer, vars: result.ok ? (result.keys as Vars) : {} };
  }
}

