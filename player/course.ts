// Read-only view of the course graph, the progress estimate, and the student's stored player state.
import { firstNodeId, holds, nextNodeId } from './rules';

type Obj = Record<string, unknown>;
export type CourseNode = Obj & { id: string; type: string };

function obj(value: unknown): Obj {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Obj) : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function textList(value: unknown): unknown {
  return Array.isArray(value) || typeof value === 'string' ? value : '';
}

export const JUDGE_MODEL = 'jev-1.13.0';

export class Course {
  readonly data: Obj;
  readonly id: string;
  readonly title: unknown;
  readonly description: unknown;
  readonly author: string;
  readonly version: string;
  readonly systemPrompt: string;
  readonly judgeModel = JUDGE_MODEL;
  readonly scope: string;
  readonly languages: string[];
  readonly hasSections: boolean;
  private readonly nodes = new Map<string, CourseNode>();
  private readonly outgoing = new Map<string, Obj[]>();
  private readonly sections = new Map<number, unknown>();
  private readonly remainingCache = new Map<string, number>();

  static validate(data: unknown): boolean {
    if (!data || typeof data !== 'object' || Array.isArray(data)) return false;
    const d = data as Obj;
    if (!Array.isArray(d.nodes) || d.nodes.length === 0 || !Array.isArray(d.edges)) return false;
    return d.nodes.every((n) => n && typeof n === 'object' && !Array.isArray(n) && typeof (n as Obj).id === 'string' && typeof (n as Obj).type === 'string');
  }

  static holds(condition: unknown, vars: unknown): boolean {
    return holds(condition, obj(vars));
  }

  constructor(data: unknown) {
    this.data = obj(data);
    const info = obj(this.data.info);
    this.id = text(info['course-id']);
    this.title = textList(info.title);
    this.description = textList(info.description);
    this.author = text(info.author);
    this.version = text(info.version);
    this.systemPrompt = text(info['system-prompt']);
    this.scope = (this.id || 'course') + '@' + (this.version || '0');
    const langs: string[] = [];
    const others = Array.isArray(info['other-languages']) ? info['other-languages'] : [];
    for (const l of [info['source-language'], ...others]) if (typeof l === 'string' && l !== '' && !langs.includes(l)) langs.push(l);
    this.languages = langs;
    const seen = new Set<number>();
    for (const n of Array.isArray(this.data.nodes) ? this.data.nodes : []) {
      const node = obj(n);
      if (typeof node.id !== 'string') continue;
      this.nodes.set(node.id, node as CourseNode);
      seen.add(Course.sectionNumber(node.section));
    }
    this.hasSections = seen.size > 1;
    for (const e of Array.isArray(this.data.edges) ? this.data.edges : []) {
      const edge = obj(e);
      if (typeof edge.from !== 'string') continue;
      const list = this.outgoing.get(edge.from);
      if (list) list.push(edge);
      else this.outgoing.set(edge.from, [edge]);
    }
    for (const s of Array.isArray(info.sections) ? info.sections : []) {
      const section = obj(s);
      const number = Number(section.number);
      if (Number.isFinite(number)) this.sections.set(number, section.title);
    }
  }

  private static sectionNumber(value: unknown): number {
    if (value === undefined || value === null) return 1;
    const n = Number(value);
    return Number.isFinite(n) ? n : 1;
  }

  hasNode(id: unknown): boolean {
    return typeof id === 'string' && this.nodes.has(id);
  }

  step(id: unknown): CourseNode | null {
    return (typeof id === 'string' && this.nodes.get(id)) || null;
  }

  sectionOf(id: string): number {
    return Course.sectionNumber(this.nodes.get(id)?.section);
  }

  sectionTitle(number: number): unknown {
    const t = this.sections.get(number);
    return Array.isArray(t) && t.length ? t : null;
  }

  firstNodeId(): string | null {
    return firstNodeId(this.data) ?? null;
  }

  nextNodeId(id: string, vars: unknown): string | null {
    return nextNodeId(this.data, id, obj(vars)) ?? null;
  }

  /** Steps left, estimated by a breadth-first walk to the nearest node without outgoing edges. */
  remaining(from: string): number {
    const known = this.remainingCache.get(from);
    if (known !== undefined) return known;
    const steps = this.walk(from);
    this.remainingCache.set(from, steps);
    return steps;
  }

  private walk(from: string): number {
    const seen = new Set<string>([from]);
    const queue: [string, number][] = [[from, 1]];
    for (let head = 0; head < queue.length; head++) {
      const [id, depth] = queue[head];
      const edges = this.outgoing.get(id) ?? [];
      if (edges.length === 0) return depth;
      for (const e of edges) {
        const to = e.to;
        if (typeof to !== 'string' || seen.has(to)) continue;
        seen.add(to);
        queue.push([to, depth + 1]);
      }
    }
    return 1;
  }

  progress(history: unknown, currentId: unknown): { percent: number; isFinished: boolean } {
    if (currentId === null || currentId === undefined) return { percent: 100, isFinished: true };
    const done = new Set(Array.isArray(history) ? history : []).size;
    const left = this.remaining(String(currentId));
    const percent = Math.round((done / (done + left)) * 100);
    return { percent: Math.min(99, Math.max(0, percent)), isFinished: false };
  }
}

export interface PlayerState {
  lang: string;
  isLanguageChosen: boolean;
  currentId: string | null;
  history: string[];
  vars: Record<string, unknown>;
  answers: Record<string, unknown>;
}

export const STORAGE_PREFIX = 'mirelto.player.';

export class ProgressStore {
  readonly key: string;
  private memory: unknown = null;

  constructor(scope: string) {
    this.key = STORAGE_PREFIX + scope;
  }

  read(): unknown {
    try {
      const raw = globalThis.localStorage?.getItem(this.key);
      if (typeof raw === 'string') return JSON.parse(raw);
    } catch {
      // Unreadable storage or text: the copy held in this page answers.
    }
    return this.memory;
  }

  write(state: PlayerState): void {
    this.memory = JSON.parse(JSON.stringify(state));
    try {
      globalThis.localStorage?.setItem(this.key, JSON.stringify(state));
    } catch {
      // Private mode or a full quota: the state lives in memory only.
    }
  }
}

/** The state to play with, from whatever the store held. */
export function normaliseState(stored: unknown, course: Course, autoLang: string): PlayerState {
  const s = obj(stored);
  const langOk = typeof s.lang === 'string' && course.languages.includes(s.lang);
  const isLanguageChosen = s.isLanguageChosen === true && langOk;
  const lang = isLanguageChosen ? (s.lang as string) : autoLang;
  const currentOk = s.currentId === null || course.hasNode(s.currentId);
  if (Array.isArray(s.history) && currentOk && 'currentId' in s) {
    return {
      lang,
      isLanguageChosen,
      currentId: (s.currentId as string | null) ?? null,
      history: s.history.filter((id): id is string => course.hasNode(id)),
      vars: { ...obj(s.vars) },
      answers: { ...obj(s.answers) },
    };
  }
  return { lang, isLanguageChosen, currentId: course.firstNodeId(), history: [], vars: {}, answers: {} };
}

/** Automatic language: boot candidate, then the browser's, each whole and then by its base; else en, else the first. */
export function chooseLanguage(courseLangs: string[], bootLang: unknown, browserLangs: readonly string[]): string {
  const candidates: string[] = [];
  if (typeof bootLang === 'string' && bootLang) candidates.push(bootLang);
  candidates.push(...browserLangs.filter((l) => typeof l === 'string' && l));
  for (const c of candidates) {
    for (const attempt of [c, c.split('-')[0]]) {
      const hit = courseLangs.find((l) => l.toLowerCase() === attempt.toLowerCase());
      if (hit) return hit;
    }
  }
  if (courseLangs.includes('en')) return 'en';
  return courseLangs[0] ?? 'en';
}
