// The step view contract, sandboxed frames, and the reading, HTML and AI-written content views.
import type { Ai } from './ai';
import { button, el } from './html';
import { icon } from './icons';
import { heightMessage, heightReporterScript } from './frameMessages';
import { Markdown } from './markdown';
import { Texts } from './texts';

export type Vars = Record<string, unknown>;
export type StepNode = Record<string, unknown> & { id: string; type: string };

export interface ViewRecord {
  step: StepNode;
  texts: Texts;
  isLive: boolean;
  vars?: Vars;
  answer?: unknown;
  lang?: string;
  ai: Ai;
  onChange?: (shouldRender?: boolean) => void;
  onAdvance?: () => void;
  isPreview?: boolean;
  judge?: StepNode | null;
  judgeModel?: string;
}

export interface Collected {
  answer?: unknown;
  vars?: Vars;
}

export class StepView {
  step: StepNode;
  texts: Texts;
  isLive: boolean;
  vars: Vars;
  answer: unknown;
  lang: string;
  ai: Ai;
  onChange: (shouldRender?: boolean) => void;
  onAdvance: () => void;
  isPreview: boolean;
  judge: StepNode | null;
  judgeModel: string;
  isDestroyed = false;

  constructor(record: ViewRecord) {
    this.step = record.step;
    this.texts = record.texts;
    this.isLive = !!record.isLive;
    this.vars = record.vars && typeof record.vars === 'object' ? record.vars : {};
    this.answer = record.answer;
    this.lang = record.lang ?? record.texts.lang;
    this.ai = record.ai;
    this.onChange = record.onChange ?? (() => undefined);
    this.onAdvance = record.onAdvance ?? (() => undefined);
    this.isPreview = !!record.isPreview;
    this.judge = record.judge ?? null;
    this.judgeModel = record.judgeModel ?? '';
    this.setup();
  }

  setup(): void {}

  get id(): string {
    return this.step.id;
  }

  get content(): Record<string, unknown> {
    const c = this.step.content;
    return c && typeof c === 'object' && !Array.isArray(c) ? (c as Record<string, unknown>) : {};
  }

  get isReady(): boolean {
    return true;
  }

  render(): string {
    return '';
  }

  mountEffects(_root?: Element): void {}

  sync(_root: Element): void {}

  collect(): Collected {
    return {};
  }

  handleInput(_element: Element): void {}

  handleAction(_action: string, _element: Element): void {}

  handleKey(_key: string): boolean {
    return false;
  }

  setTexts(texts: Texts): void {
    this.texts = texts;
    this.lang = texts.lang;
  }

  destroy(): void {
    this.isDestroyed = true;
  }

  localize(list: unknown): string {
    return Texts.localize(list, this.lang);
  }

  escape(value: unknown): string {
    return Texts.escape(value);
  }

  label(key: string, params?: Record<string, unknown>): string {
    return this.texts.get(key, params);
  }

  markdown(list: unknown): string {
    return this.renderMarkdown(this.localize(list), true);
  }

  inline(list: unknown): string {
    return Markdown.line(this.localize(list), true);
  }

  renderMarkdown(text: unknown, allowHtml = false): string {
    return Markdown.render(text, { allowHtml, labels: { copy: this.label('copy') } });
  }

  notify(shouldRender?: boolean): void {
    if (!this.isDestroyed) this.onChange(shouldRender);
  }

  pendingHtml(key: string, lines = 0): string {
    return (
      el('div', 'step-pending', '<span>' + this.label(key) + '</span>' + el('span', 'step-dots', '<i></i><i></i><i></i>'), ' role="status"') +
      (lines > 0 ? el('div', 'step-skeleton', '<span></span>'.repeat(lines), ' aria-hidden="true"') : '')
    );
  }

  noticeHtml(iconName: string, text: string, action?: string): string {
    return el(
      'div',
      'step-notice',
      icon(iconName) + '<span>' + this.escape(text) + '</span>' + (action ? button('button button-small', this.escape(action), this.label('retry')) : ''),
    );
  }
}

const HEIGHT_MIN = 80;
const HEIGHT_MAX = 4000;

const FRAME_STYLE =
  ':root{color-scheme:light dark;--ink:#17181d;--paper:transparent;--line:#e3e6ef;--accent:#4f46e5}' +
  '@media (prefers-color-scheme: dark){:root{--ink:#eef0f6;--line:#2a2f3d;--accent:#8b85ff}}' +
  'body{margin:0;color:var(--ink);background:var(--paper);font:16px/1.6 system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif}' +
  'img,video,svg,table,iframe{max-width:100%}table{border-collapse:collapse}' +
  'th,td{padding:.5em .7em;border-bottom:1px solid var(--line);text-align:start}a{color:var(--accent)}';

let sandboxCounter = 0;

export const Sandbox = {
  nextId(): string {
    sandboxCounter += 1;
    return 'mirelto-player-sandbox-' + sandboxCounter;
  },

  frameHtml(slotId: string, title: string): string {
    return (
      '<div class="mirelto-player-step-sandbox"><iframe data-sandbox="' + Texts.escape(slotId) + '" title="' + Texts.escape(title) +
      '" loading="lazy" sandbox="allow-scripts allow-popups allow-popups-to-escape-sandbox" referrerpolicy="no-referrer" ' +
      'style="height:240px"></iframe></div>'
    );
  },

  documentFor(slotId: string, html: string, dir: string): string {
    return (
      '<!doctype html><html dir="' + (dir === 'rtl' ? 'rtl' : 'ltr') + '"><head><meta charset="utf-8">' +
      '<meta name="viewport" content="width=device-width,initial-scale=1"><base target="_blank"><style>' + FRAME_STYLE +
      '</style></head><body>' + html + heightReporterScript(slotId) + '</body></html>'
    );
  },

  mount(slotId: string, html: string, dir: string, doc: Document = document): void {
    const frame = doc.querySelector('iframe[data-sandbox="' + slotId + '"]') as HTMLIFrameElement | null;
    if (frame) frame.srcdoc = Sandbox.documentFor(slotId, typeof html === 'string' ? html : '', dir);
  },

  /** Applies a height report; only the frame a report names, and only from that frame's own window. */
  resize(event: MessageEvent, doc: Document = document): void {
    const data = heightMessage.read(event.data);
    if (!data) return;
    const frames = doc.querySelectorAll('iframe[data-sandbox]');
    for (const frame of Array.from(frames) as HTMLIFrameElement[]) {
      if (frame.getAttribute('data-sandbox') !== data.id) continue;
      if (event.source && frame.contentWindow && event.source !== frame.contentWindow) return;
      const height = Math.min(HEIGHT_MAX, Math.max(HEIGHT_MIN, data.height));
      frame.style.height = height + 'px';
      return;
    }
  },
};

export class ReadingView extends StepView {
  render(): string {
    return el('div', 'step-prose', this.markdown(this.content.item));
  }
}

export class HtmlView extends StepView {
  declare slot: string;

  setup(): void {
    this.slot = Sandbox.nextId();
  }

  render(): string {
    return Sandbox.frameHtml(this.slot, this.localize(this.step.title) || this.id);
  }

  mountEffects(): void {
    Sandbox.mount(this.slot, this.localize(this.content.item), this.texts.dir);
  }
}

export class DynamicView extends StepView {
  declare slot: string;
  declare text: string | null;
  declare status: 'idle' | 'loading' | 'ready' | 'failed';

  setup(): void {
    this.slot = Sandbox.nextId();
    this.text = typeof this.answer === 'string' ? this.answer : null;
    this.status = this.text !== null ? 'ready' : 'idle';
  }

  get isMarkup(): boolean {
    return this.step.type === 'dynamic-html';
  }

  get isReady(): boolean {
    return this.status === 'ready' || this.status === 'failed';
  }

  render(): string {
    if (this.status === 'idle' || this.status === 'loading') return this.pendingHtml('generating', 5);
    if (this.status === 'failed') return this.noticeHtml('alert', this.label('failed'), 'generate');
    if (this.isMarkup) return Sandbox.frameHtml(this.slot, this.localize(this.step.title) || this.id);
    return el('div', 'step-prose', this.renderMarkdown(this.text ?? '', false));
  }

  mountEffects(): void {
    if (this.status === 'idle') void this.generate();
    else if (this.status === 'ready' && this.isMarkup) Sandbox.mount(this.slot, this.text ?? '', this.texts.dir);
  }

  handleAction(action: string): void {
    if (action === 'generate' && this.status !== 'loading') void this.generate();
  }

  async generate(): Promise<void> {
    this.status = 'loading';
    this.notify();
    try {
      const text = await this.ai.generate(this.step, this.vars, this.lang, this.judge);
      if (this.isDestroyed) return;
      this.text = text;
      this.status = 'ready';
    } catch {
      if (this.isDestroyed) return;
      this.status = 'failed';
    }
    this.notify();
  }

  collect(): Collected {
    const text = this.status === 'ready' ? this.text : null;
    return { answer: text, vars: text !== null ? { [this.id + '.text']: text } : {} };
  }
}
