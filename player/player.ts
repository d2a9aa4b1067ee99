// The player engine: loading, the walk through the graph, review, and the screens around the steps.
import { Ai } from './ai';
import { parseBoot, readBoot, type BootRecord } from './boot';
import { Confetti } from './confetti';
import { chooseLanguage, Course, normaliseState, ProgressStore, type PlayerState } from './course';
import { button, el } from './html';
import { icon } from './icons';
import { MathText } from './markdown';
import { StepViews } from './registry';
import { writeNodeKeys } from './rules';
import { Texts } from './texts';
import { Sandbox, type StepView } from './views';

type Obj = Record<string, unknown>;

export const ANSWERED_TYPES = ['quiz', 'form', 'bool', 'choice', 'score', 'noul'];
export const FALLBACK_LANGUAGE = 'en';
const TOAST_MS = 2200;
const COPY_FEEDBACK_MS = 1600;
export const NO_COURSE = 'this file carries no readable course';
export const NO_STEPS = 'this course has no steps';

function pad2(n: number): string {
  return n < 10 ? '0' + n : String(n);
}

export class Player {
  root: HTMLElement | null = null;
  boot: BootRecord = {};
  course: Course | null = null;
  store: ProgressStore | null = null;
  state: PlayerState | null = null;
  texts: Texts = new Texts(FALLBACK_LANGUAGE);
  ai: Ai = new Ai('');
  view: StepView | null = null;
  reviewId: string | null = null;
  started = false;
  entrance = false;
  dialogOpen = false;
  /** What had the focus when the restart dialog opened. */
  private returnTo: HTMLElement | null = null;
  loadError: string | null = null;
  confetti: Confetti | null = null;
  listeners: { target: EventTarget; type: string; handler: EventListener }[] = [];
  private skeleton = false;
  private mathObserver: MutationObserver | null = null;

  init(root: HTMLElement): void {
    this.root = root;
    this.started = false;
    this.dialogOpen = false;
    this.reviewId = null;
    this.loadError = null;
    this.entrance = true;
    this.confetti = new Confetti();
    this.mathObserver = MathText.watch(root);
  }

  /** Reads the course from the page's boot block, or from the boot text given in its place. */
  load(bootText?: string): void {
    try {
      const boot = bootText === undefined ? readBoot(document) : parseBoot(bootText);
      const data = boot.course !== undefined ? boot.course : (globalThis as { MIRELTO_COURSE?: unknown }).MIRELTO_COURSE;
      if (!Course.validate(data)) {
        this.loadError = NO_COURSE;
        return;
      }
      this.boot = { ...boot, course: data };
      const course = new Course(data);
      if (course.firstNodeId() === null) {
        this.loadError = NO_STEPS;
        return;
      }
      this.course = course;
      const scope = typeof boot.scope === 'string' && boot.scope ? boot.scope : course.scope;
      this.store = new ProgressStore(scope);
      const nav = typeof navigator !== 'undefined' ? navigator : undefined;
      const browser = nav ? (nav.languages && nav.languages.length ? nav.languages : nav.language ? [nav.language] : []) : [];
      const auto = chooseLanguage(course.languages, boot.lang, browser);
      this.state = normaliseState(this.store.read(), course, auto);
      this.started = this.state.history.length > 0;
      this.texts = new Texts(this.state.lang);
      this.ai = new Ai(course.systemPrompt);
      this.store.write(this.state);
      this.view = this.state.currentId !== null ? this.makeView(this.state.currentId) : null;
    } catch (error) {
      this.loadError = error instanceof Error ? error.message : String(error);
    }
  }

  get isPreview(): boolean {
    return this.boot.preview === true;
  }

  makeView(id: string): StepView | null {
    const course = this.course!;
    const state = this.state!;
    const step = course.step(id);
    if (!step) return null;
    const live = id === state.currentId && this.reviewId === null;
    const from = (step.content as Obj | undefined)?.from;
    let view: StepView | null = null;
    view = StepViews.create({
      step,
      texts: this.texts,
      isLive: live,
      vars: state.vars,
      answer: Object.hasOwn(state.answers, id) ? state.answers[id] : undefined,
      lang: this.texts.lang,
      ai: this.ai,
      onChange: (shouldRender) => {
        if (view !== null && view === this.view) this.viewChanged(shouldRender !== false);
      },
      onAdvance: () => {
        if (view !== null && view === this.view && view.isLive) this.complete(null, false);
      },
      isPreview: this.isPreview,
      judge: typeof from === 'string' ? course.step(from) : null,
      judgeModel: course.judgeModel,
    });
    return view;
  }

  // ---- state changes

  complete(origin: Element | null, fromButton: boolean): void {
    const view = this.view;
    const state = this.state;
    const course = this.course;
    if (!view || !state || !course || state.currentId === null || !view.isLive || !view.isReady) return;
    const id = state.currentId;
    const { answer, vars } = view.collect();
    const newVars = vars ? writeNodeKeys(state.vars, id, vars) : state.vars;
    const next = course.nextNodeId(id, newVars);
    const answers = { ...state.answers };
    if (answer !== undefined) answers[id] = answer;
    if (next !== null && Object.hasOwn(answers, next)) {
      const nextStep = course.step(next);
      if (nextStep && ANSWERED_TYPES.includes(nextStep.type)) delete answers[next];
    }
    this.state = { ...state, history: [...state.history, id], currentId: next, vars: newVars, answers };
    this.save();
    if (next === null) {
      this.confetti?.burst(window.innerWidth / 2, window.innerHeight / 3, 160);
    } else if (fromButton) {
      const rect = origin ? origin.getBoundingClientRect() : null;
      if (rect) this.confetti?.burst(rect.left + rect.width / 2, rect.top, 50);
      this.toast(this.texts.get('stepDone'));
    }
    this.show(null);
  }

  save(): void {
    if (this.store && this.state) this.store.write(this.state);
  }

  show(id: string | null): void {
    const state = this.state!;
    this.reviewId = id === null || id === state.currentId ? null : id;
    this.view?.destroy();
    const target = this.reviewId ?? state.currentId;
    this.view = target !== null ? this.makeView(target) : null;
    this.entrance = true;
    this.render();
    // Focus and scrolling need a layout: done just before the next paint rather than inside this task.
    // The new screen's heading takes the focus, so that assistive technology reads the step that opened.
    const toTop = (): void => {
      (this.root?.querySelector('.mirelto-player-step-title, .mirelto-player-finish-title') as HTMLElement | null)?.focus({ preventScroll: true });
      const area = this.root?.querySelector('.mirelto-player-view');
      if (area) area.scrollTop = 0;
      if (typeof window !== 'undefined' && typeof window.scrollTo === 'function') window.scrollTo(0, 0);
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(toTop);
    else toTop();
  }

  chooseLanguage(lang: string): void {
    if (!this.course || !this.state || !this.course.languages.includes(lang)) return;
    this.state = { ...this.state, lang, isLanguageChosen: true };
    this.texts = new Texts(lang);
    this.view?.setTexts(this.texts);
    this.save();
    this.render();
  }

  restart(): void {
    const state = this.state!;
    this.dialogOpen = false;
    this.state = {
      lang: state.lang,
      isLanguageChosen: state.isLanguageChosen,
      currentId: this.course!.firstNodeId(),
      history: [],
      vars: {},
      answers: {},
    };
    this.save();
    this.started = false;
    this.reviewId = null;
    this.view?.destroy();
    this.view = this.state.currentId !== null ? this.makeView(this.state.currentId) : null;
    this.entrance = true;
    this.render();
    this.q('[data-action="start"]')?.focus();
  }

  // ---- rendering

  render(): void {
    const root = this.root;
    if (!root) return;
    if (this.loadError !== null || !this.course || !this.state) {
      root.innerHTML = el('p', 'error', Texts.escape(this.loadError ?? NO_COURSE));
      return;
    }
    const doc = root.ownerDocument;
    doc.documentElement.lang = this.state.lang;
    doc.documentElement.dir = this.texts.dir;
    doc.title = this.localize(this.course.title) || doc.title;
    if (!this.skeleton) this.buildSkeleton();
    this.renderJourney();
    this.renderProgress();
    this.renderLanguages();
    this.renderView();
    this.renderDialog();
  }

  localize(list: unknown): string {
    return Texts.localize(list, this.texts.lang);
  }

  private q<T extends Element = HTMLElement>(selector: string): T | null {
    return this.root ? (this.root.querySelector(selector) as T | null) : null;
  }

  private buildSkeleton(): void {
    this.root!.innerHTML =
      '<header class="mirelto-player-bar"><nav class="mirelto-player-journey-nav"><ol class="mirelto-player-journey"></ol></nav>' +
      '<div class="mirelto-player-tools"><div class="mirelto-player-progress" role="progressbar" aria-valuemin="0" aria-valuemax="100">' +
      '<svg viewBox="0 0 30 30" width="30" height="30" aria-hidden="true"><circle class="mirelto-player-ring-track" cx="15" cy="15" r="12" pathLength="100"/>' +
      '<circle class="mirelto-player-ring-fill" cx="15" cy="15" r="12" pathLength="100" stroke-dasharray="100" stroke-dashoffset="100"/></svg>' +
      '<span class="mirelto-player-progress-value"></span></div>' +
      '<label class="mirelto-player-lang">' + icon('globe') + '<select class="mirelto-player-lang-select"></select></label>' +
      '<button type="button" class="mirelto-player-icon-button" data-action="restart">' + icon('rotate') + '</button></div>' +
      '<div class="mirelto-player-meter"><span></span></div></header>' +
      '<main class="mirelto-player-view"></main><div data-dialog-slot></div>';
    this.skeleton = true;
  }

  private sectionLabelFor(id: string, previous: string | undefined): string {
    const course = this.course!;
    if (!course.hasSections) return '';
    const section = course.sectionOf(id);
    if (previous !== undefined && course.sectionOf(previous) === section) return '';
    const title = course.sectionTitle(section);
    return title ? this.localize(title) : this.texts.get('sectionLabel', { number: section });
  }

  private stepTitle(id: string): string {
    const step = this.course!.step(id);
    return (step && this.localize(step.title)) || id;
  }

  private renderJourney(): void {
    const list = this.q('.mirelto-player-journey');
    const nav = this.q('.mirelto-player-journey-nav');
    if (!list || !nav) return;
    nav.setAttribute('aria-label', this.texts.get('journey'));
    const state = this.state!;
    const course = this.course!;
    if (!this.started) {
      list.innerHTML = '';
      return;
    }
    const t = this.texts;
    // Each item is a list item; the ones that act hold a real button with the action, so the list
    // stays a list and the keyboard gets buttons.
    const item = (names: string, attrs: string, action: string, dot: string, label: string, section: string, sub: string): string => {
      const inner = el('span', 'journey-dot', dot) + el('span', 'journey-text', '<b>' + label + '</b>' + (sub ? '<small>' + sub + '</small>' : ''));
      const active = names.includes('journey-active');
      return el(
        'li',
        'journey-item ' + names,
        (section ? el('span', 'journey-section', Texts.escape(section)) : '') +
          (action ? button('journey-button', action, inner, active ? ' aria-current="step"' : '') : inner),
        attrs,
      );
    };
    let html = '';
    state.history.forEach((id, i) => {
      const step = course.step(id);
      html += item(
        'journey-done' + (this.reviewId === id ? ' journey-active' : ''),
        ' data-step="' + Texts.escape(id) + '"',
        'review',
        icon('check'),
        Texts.escape(this.stepTitle(id)),
        this.sectionLabelFor(id, state.history[i - 1]),
        Texts.escape(step ? t.typeLabel(step.type) : ''),
      );
    });
    const notReviewing = this.reviewId === null ? ' journey-active' : '';
    if (state.currentId !== null) {
      const step = course.step(state.currentId);
      html += item(
        'journey-current' + notReviewing,
        '',
        'back',
        StepViews.iconFor(step ? step.type : ''),
        Texts.escape(this.stepTitle(state.currentId)),
        this.sectionLabelFor(state.currentId, state.history[state.history.length - 1]),
        Texts.escape(step ? t.typeLabel(step.type) : ''),
      );
      html += item('journey-teaser', '', '', icon('lock'), t.get('nextTeaser'), '', '');
    } else {
      html += item('journey-finish' + notReviewing, '', 'back', icon('trophy'), t.get('journeyFinished'), '', '');
    }
    list.innerHTML = html;
    // Centre the highlighted item once the frame is laid out, not by forcing a layout now.
    const centre = (): void => {
      const active = list.querySelector('.mirelto-player-journey-active');
      if (!active || !nav.isConnected) return;
      const navRect = nav.getBoundingClientRect();
      const rect = active.getBoundingClientRect();
      nav.scrollLeft += rect.left + rect.width / 2 - (navRect.left + navRect.width / 2);
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(centre);
  }

  private renderProgress(): void {
    const state = this.state!;
    const { percent, isFinished } = this.course!.progress(state.history, state.currentId);
    const text = isFinished ? this.texts.get('finishedValue') : this.texts.get('remainingValue', { remaining: 100 - percent });
    const bar = this.q('.mirelto-player-progress');
    if (bar) {
      bar.setAttribute('aria-valuenow', String(percent));
      bar.setAttribute('aria-valuetext', text);
      bar.setAttribute('title', percent + '%');
    }
    const fill = this.q('.mirelto-player-ring-fill');
    if (fill) fill.setAttribute('stroke-dashoffset', String(100 - percent));
    const value = this.q('.mirelto-player-progress-value');
    if (value) value.textContent = text;
    const meter = this.q('.mirelto-player-meter span');
    if (meter) meter.style.width = percent + '%';
    const restart = this.q('[data-action="restart"]');
    if (restart) {
      restart.setAttribute('title', this.texts.get('restart'));
      restart.setAttribute('aria-label', this.texts.get('restart'));
    }
  }

  private renderLanguages(): void {
    const label = this.q('.mirelto-player-lang');
    const select = this.q<HTMLSelectElement>('.mirelto-player-lang-select');
    if (!label || !select) return;
    const langs = this.course!.languages;
    label.hidden = langs.length < 2;
    select.setAttribute('aria-label', this.texts.get('language'));
    const wanted = langs.join('|');
    if (select.getAttribute('data-langs') !== wanted) {
      select.innerHTML = langs.map((l) => '<option value="' + Texts.escape(l) + '">' + Texts.escape(l) + '</option>').join('');
      select.setAttribute('data-langs', wanted);
    }
    select.value = this.state!.lang;
  }

  private stepNumber(id: string): number {
    const state = this.state!;
    if (this.reviewId === null) return state.history.length + 1;
    return state.history.indexOf(id) + 1;
  }

  private renderView(): void {
    const area = this.q('.mirelto-player-view');
    if (!area) return;
    const t = this.texts;
    const state = this.state!;
    const course = this.course!;
    const enter = this.entrance ? ' enter' : '';
    let html = '';
    if (!this.started) {
      const author = course.author;
      html = el(
        'section',
        'welcome' + enter,
        el(
          'div',
          'welcome-inner',
          el('p', 'kicker', icon('sparkles') + '<span>' + t.get('welcomeKicker') + '</span>') +
            el('h1', 'welcome-title', Texts.escape(this.localize(course.title))) +
            el('p', 'welcome-lead', Texts.escape(this.localize(course.description) || t.get('welcomeLead'))) +
            (author ? el('p', 'welcome-author', Texts.escape(author)) : '') +
            button('button button-primary button-large', 'start', '<span>' + t.get('welcomeStart') + '</span>' + icon('arrowRight')),
        ),
      );
    } else if (this.view) {
      const id = this.view.id;
      const step = this.view.step;
      if (this.reviewId !== null) {
        html += el(
          'div',
          'review',
          el('span', 'review-label', icon('eye') + t.get('reviewing')) +
            button('button button-small', 'back', icon('arrowLeft') + '<span>' + t.get(state.currentId === null ? 'backToSummary' : 'backToCurrent') + '</span>'),
        );
      }
      const number = this.stepNumber(id);
      const position = this.reviewId === null ? state.history.length : state.history.indexOf(id);
      const section = this.sectionLabelFor(id, position > 0 ? state.history[position - 1] : undefined);
      html += el(
        'article',
        'step' + enter,
        el(
          'header',
          'step-head',
          el(
            'div',
            'step-headings',
            (section ? el('p', 'step-section', Texts.escape(section)) : '') +
              el(
                'p',
                'step-meta',
                el('span', 'step-number', t.get('stepLabel', { number: pad2(number) })) +
                  el('span', 'chip', StepViews.iconFor(step.type) + Texts.escape(t.typeLabel(step.type))),
              ) +
              el('h1', 'step-title', Texts.escape(this.stepTitle(id)), ' tabindex="-1"'),
          ) +
            (this.view.isLive
              ? button(
                  'button button-primary step-advance',
                  'complete',
                  '<span>' + t.get('completeStep') + '</span>' + icon('arrowRight'),
                  this.view.isReady ? '' : ' disabled',
                )
              : ''),
        ) + el('div', 'step-body', this.bodyHtml(this.view), ' data-step-body'),
      );
    } else {
      html = this.finishHtml(enter);
    }
    area.innerHTML = html;
    this.fixLinks(area);
    this.entrance = false;
    if (this.started && this.view) {
      this.view.mountEffects(area);
      this.view.sync(area);
    }
  }

  private finishHtml(enter: string): string {
    const t = this.texts;
    const state = this.state!;
    const course = this.course!;
    const distinct = Array.from(new Set(state.history));
    const num = (key: string): number => {
      const v = Number(state.vars[key]);
      return Number.isFinite(v) ? v : 0;
    };
    const stats: [string, string][] = [[t.get('statSteps'), String(distinct.length)]];
    let score = 0;
    let total = 0;
    const percents: number[] = [];
    for (const id of distinct) {
      const type = course.step(id)?.type;
      if (type === 'quiz') {
        score += num(id + '.score');
        total += num(id + '.total');
      } else if (type === 'score' && typeof state.vars[id + '.percent'] === 'number') {
        percents.push(state.vars[id + '.percent'] as number);
      }
    }
    if (total !== 0) stats.push([t.get('statQuiz'), score + '/' + total]);
    if (percents.length) stats.push([t.get('statGrade'), Math.round(percents.reduce((a, b) => a + b, 0) / percents.length) + '/100']);
    return el(
      'section',
      'finish' + enter,
      el('div', 'finish-badge', icon('trophy')) +
        el('h1', 'finish-title', t.get('finishTitle'), ' tabindex="-1"') +
        el('p', 'finish-lead', t.get('finishLead')) +
        el('dl', 'stats', stats.map(([label, value]) => el('div', 'stat', '<dt>' + label + '</dt><dd>' + Texts.escape(value) + '</dd>')).join('')),
    );
  }

  private fixLinks(scope: Element): void {
    scope.querySelectorAll('[data-step-body] a[href]').forEach((a) => {
      a.setAttribute('target', '_blank');
      a.setAttribute('rel', 'noopener noreferrer');
    });
  }

  private renderDialog(): void {
    const slot = this.q('[data-dialog-slot]');
    if (!slot) return;
    // While the dialog is open, nothing behind it takes the focus, a click or a key.
    for (const behind of [this.q('.mirelto-player-bar'), this.q('.mirelto-player-view')]) behind?.toggleAttribute('inert', this.dialogOpen);
    if (!this.dialogOpen) {
      if (slot.innerHTML) slot.innerHTML = '';
      return;
    }
    if (slot.querySelector('.mirelto-player-confirm')) return;
    const t = this.texts;
    slot.innerHTML = el(
      'div',
      'confirm',
      el(
        'div',
        'confirm-card',
        el('p', 'confirm-question', t.get('restartConfirm'), ' id="mirelto-player-confirm-q"') +
          el('div', 'confirm-actions', button('button', 'restart-cancel', t.get('cancel')) + button('button button-primary', 'restart-confirm', t.get('restart'))),
      ),
      ' role="dialog" aria-modal="true" aria-labelledby="mirelto-player-confirm-q"',
    );
    (slot.querySelector('[data-action="restart-confirm"]') as HTMLElement | null)?.focus();
  }

  /** Opens or closes the restart dialog; closing gives the focus back where it was (the restart button, as a rule). */
  private setDialog(open: boolean): void {
    if (open) this.returnTo = this.root!.ownerDocument.activeElement as HTMLElement | null;
    this.dialogOpen = open;
    this.renderDialog();
    if (!open) (this.returnTo?.isConnected ? this.returnTo : this.q('[data-action="restart"]'))?.focus();
  }

  /** A step body; content the view cannot draw becomes the failure notice instead of a blank page. */
  private bodyHtml(view: StepView): string {
    try {
      return view.render();
    } catch {
      return view.noticeHtml('alert', this.texts.get('failed'));
    }
  }

  /** After a view's change: its body (unless asked not to), the "Next" button, and the view's own sync. */
  viewChanged(shouldRender: boolean): void {
    const area = this.q('.mirelto-player-view');
    const view = this.view;
    if (!area || !view) return;
    const body = area.querySelector('[data-step-body]');
    // A redrawn body drops the keyboard focus: it goes to the same control in the new body when that
    // can still take it, else on to "Next", else to the step's heading.
    const controls = (): HTMLButtonElement[] => Array.from(body?.querySelectorAll<HTMLButtonElement>('[data-action]') ?? []);
    const focused = controls().indexOf(area.ownerDocument.activeElement as HTMLButtonElement);
    if (shouldRender && body) {
      body.innerHTML = this.bodyHtml(view);
      this.fixLinks(area);
      view.mountEffects(area);
    }
    const next = area.querySelector('[data-action="complete"]') as HTMLButtonElement | null;
    if (next) next.disabled = !view.isReady;
    view.sync(area);
    if (shouldRender && focused >= 0) {
      const same = controls()[focused];
      (same && !same.disabled ? same : next && !next.disabled ? next : this.q('.mirelto-player-step-title'))?.focus();
    }
  }

  toast(message: string): void {
    const root = this.root;
    if (!root) return;
    const el = root.ownerDocument.createElement('div');
    el.className = 'mirelto-player-toast';
    el.setAttribute('role', 'status');
    el.innerHTML = icon('check') + '<span>' + Texts.escape(message) + '</span>';
    root.appendChild(el);
    setTimeout(() => el.remove(), TOAST_MS);
  }

  // ---- events

  mount(): void {
    this.confetti?.mount(this.root?.ownerDocument ?? document);
    this.bind();
  }

  private listen(target: EventTarget, type: string, handler: EventListener): void {
    target.addEventListener(type, handler);
    this.listeners.push({ target, type, handler });
  }

  bind(): void {
    const root = this.root;
    if (!root) return;
    this.listen(root, 'click', (e) => this.onClick(e as MouseEvent));
    this.listen(root, 'input', (e) => {
      const target = e.target as Element | null;
      if (target && !target.classList.contains('mirelto-player-lang-select')) this.view?.handleInput(target);
    });
    this.listen(root, 'change', (e) => {
      const target = e.target as HTMLSelectElement | null;
      if (target && target.classList.contains('mirelto-player-lang-select')) this.chooseLanguage(target.value);
    });
    this.listen(root.ownerDocument, 'keydown', (e) => this.onKey(e as KeyboardEvent));
    this.listen(window, 'message', (e) => Sandbox.resize(e as MessageEvent, root.ownerDocument));
  }

  private onClick(event: MouseEvent): void {
    const target = event.target as Element | null;
    const el = target?.closest('[data-action]');
    if (!el || !this.root?.contains(el) || !this.state) return;
    if ((el as HTMLButtonElement).disabled) return;
    const action = el.getAttribute('data-action') ?? '';
    switch (action) {
      case 'start':
        this.started = true;
        this.show(null);
        return;
      case 'complete':
        this.complete(el, true);
        return;
      case 'review':
        this.show(el.closest('[data-step]')?.getAttribute('data-step') ?? null);
        return;
      case 'back':
        this.show(null);
        return;
      case 'restart':
        this.setDialog(true);
        return;
      case 'restart-cancel':
        this.setDialog(false);
        return;
      case 'restart-confirm':
        this.restart();
        return;
      case 'copy-code':
        void this.copyCode(el);
        return;
      default:
        this.view?.handleAction(action, el);
    }
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key === 'Escape' && this.dialogOpen) {
      this.setDialog(false);
      return;
    }
    if (event.key === 'Tab' && this.dialogOpen) {
      // The dialog's two buttons take turns; the focus never leaves it.
      const [cancel, confirm] = Array.from(this.root!.querySelectorAll<HTMLElement>('.mirelto-player-confirm button'));
      event.preventDefault();
      (event.target === cancel ? confirm : cancel)?.focus();
      return;
    }
    const target = event.target as Element | null;
    if (!this.started || this.dialogOpen || !this.view) return;
    const tag = target && target.tagName ? target.tagName.toLowerCase() : '';
    if (tag === 'textarea' || tag === 'input' || tag === 'select' || tag === 'button') return;
    if (this.view.handleKey(event.key)) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Enter') {
      const next = this.q<HTMLButtonElement>('[data-action="complete"]');
      if (next && !next.disabled) {
        event.preventDefault();
        this.complete(next, true);
      }
    }
  }

  private async copyCode(button: Element): Promise<void> {
    const block = button.closest('[data-code-block]');
    const text = block?.querySelector('code')?.textContent ?? '';
    if (!text) return;
    let ok = false;
    try {
      await navigator.clipboard.writeText(text);
      ok = true;
    } catch {
      const doc = button.ownerDocument;
      const area = doc.createElement('textarea');
      area.value = text;
      area.readOnly = true;
      area.style.position = 'fixed';
      area.style.left = '-9999px';
      doc.body.appendChild(area);
      area.select();
      try {
        ok = doc.execCommand('copy');
      } catch {
        ok = false;
      }
      area.remove();
    }
    if (!ok) return;
    const iconSlot = button.querySelector('[data-copy-icon]');
    const setLook = (done: boolean): void => {
      const label = this.texts.get(done ? 'copied' : 'copy');
      button.setAttribute('title', label);
      button.setAttribute('aria-label', label);
      button.classList.toggle('mirelto-player-step-copy-done', done);
      if (iconSlot) iconSlot.innerHTML = icon(done ? 'check' : 'copy');
    };
    setLook(true);
    setTimeout(() => setLook(false), COPY_FEEDBACK_MS);
  }

  destroy(): void {
    for (const { target, type, handler } of this.listeners) target.removeEventListener(type, handler);
    this.listeners = [];
    this.view?.destroy();
    this.view = null;
    this.mathObserver?.disconnect();
    this.confetti?.destroy();
    if (this.root) this.root.innerHTML = '';
    this.skeleton = false;
  }
}

export function startPlayer(bootText?: string): Player | null {
  const root = document.getElementById('mirelto-player');
  if (!root) return null;
  const player = new Player();
  player.init(root);
  player.load(bootText);
  player.render();
  player.mount();
  return player;
}

/**
 * Starts the page over on another boot text, as a fresh page holding it would start: the old player goes with its
 * listeners, view and frames, and the page's title and scroll are back where a fresh page has them.
 */
export function replayPlayer(old: Player | null, bootText: string, pageTitle: string): Player | null {
  old?.destroy();
  document.title = pageTitle;
  window.scrollTo(0, 0);
  return startPlayer(bootText);
}
