// What the panel writes about tools, operations, usage and sessions: plain
// functions over the catalogue, so the view stays a thin binding.
import { hasText, t } from '../workbench/prefs/i18n';
import { pickText } from '../course/model';
import type { SessionSummary } from './panelStore';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : '');

export function bareTool(name: string): string {
  return name.startsWith('mcp__mirelto__') ? name.slice('mcp__mirelto__'.length) : name;
}

function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

/** The bold label and the detail of a tool row or ask. */
export function toolLabel(rawName: string, input: unknown): { label: string; detail: string } {
  const name = bareTool(rawName);
  const i: Obj = isObj(input) ? input : {};
  switch (name) {
    case 'read_course':
      return Array.isArray(i.nodes) && i.nodes.length > 0
        ? { label: t('agent.tool.read_nodes', { nodes: i.nodes.join(', ') }), detail: '' }
        : { label: t('agent.tool.read_course'), detail: '' };
    case 'get_schema':
      return { label: t('agent.tool.get_schema'), detail: text(i.definition) };
    case 'edit_course':
    case 'replace_course':
      return { label: t(`agent.tool.${name}`), detail: text(i.summary) };
    case 'new_course':
      return { label: t('agent.tool.new_course'), detail: text(i.title) };
    case 'show_node':
      return { label: t('agent.tool.show_node', { id: String(i.id ?? '') }), detail: '' };
    case 'Read':
      return { label: t('agent.tool.Read'), detail: text(i.file_path) ? fileNameOf(String(i.file_path)) : '' };
    case 'Glob':
    case 'Grep':
      return { label: t(`agent.tool.${name}`), detail: text(i.pattern) };
    case 'WebSearch':
      return { label: t('agent.tool.WebSearch'), detail: text(i.query) };
    case 'WebFetch':
      return { label: t('agent.tool.WebFetch'), detail: text(i.url) ? hostOf(String(i.url)) : '' };
    case 'Bash':
      return { label: t('agent.tool.Bash'), detail: text(i.description) };
    default: {
      if (hasText('agent.tool.' + name)) return { label: t(`agent.tool.${name}`), detail: '' };
      const m = /^mcp__(.+?)__(.+)$/.exec(name);
      return { label: m ? `${m[1]} › ${m[2]}` : name, detail: '' };
    }
  }
}

export interface OpLine {
  mark: string;
  text: string;
}

/** One line per operation of an edit, or the size of a whole course. */
export function operationLines(rawName: string, input: unknown): OpLine[] {
  const name = bareTool(rawName);
  const i: Obj = isObj(input) ? input : {};
  if (name === 'replace_course') {
    const c: Obj = isObj(i.course) ? i.course : {};
    return [{ mark: '', text: t('agent.op.nodes', { n: Array.isArray(c.nodes) ? c.nodes.length : 0, e: Array.isArray(c.edges) ? c.edges.length : 0 }) }];
  }
  const ops = Array.isArray(i.operations) ? i.operations : [];
  return ops.map((op) => {
    const o: Obj = isObj(op) ? op : {};
    switch (o.op) {
      case 'add_node': {
        const node: Obj = isObj(o.node) ? o.node : {};
        const type = String(node.type ?? '');
        const title = Array.isArray(node.title) ? (node.title as Obj[]).map((e) => pickText([e], String(e?.lang ?? ''))).find((x) => x.trim() !== '') : undefined;
        const typeLabel = hasText('type.' + type) ? t(`type.${type}`) : type;
        return { mark: '+', text: `${t('agent.op.add', { id: String(node.id ?? '') || '…' })} · ${typeLabel}${title ? ` · “${title}”` : ''}` };
      }
      case 'update_node': {
        const fields = ['title', 'content', 'section'].filter((f) => o[f] !== undefined);
        return { mark: '✎', text: `${t('agent.op.update', { id: String(o.id ?? '') })} (${fields.join(', ')})` };
      }
      case 'delete_node':
        return { mark: '−', text: t('agent.op.delete', { id: String(o.id ?? '') }) };
      case 'rename_node':
        return { mark: '↻', text: t('agent.op.rename', { id: String(o.id ?? ''), to: String(o.new_id ?? '') }) };
      case 'set_edges': {
        const targets = Array.isArray(o.edges) ? (o.edges as Obj[]).map((e) => String(isObj(e) ? e.to : '?')) : [];
        return { mark: '→', text: `${t('agent.op.edges', { id: String(o.from ?? '') })}: ${targets.length > 0 ? targets.join(', ') : '—'}` };
      }
      case 'update_info':
        return { mark: 'ⓘ', text: `${t('agent.op.info')}: ${isObj(o.info) ? Object.keys(o.info).join(', ') : ''}` };
      default:
        return { mark: '?', text: String(o.op ?? '?') };
    }
  });
}

/** The title of a permission ask. */
export function askQuestion(rawName: string): string {
  const name = bareTool(rawName);
  const keys: Record<string, string> = {
    edit_course: 'agent.ask.edit',
    replace_course: 'agent.ask.replace',
    new_course: 'agent.ask.new',
    Read: 'agent.ask.read',
    Glob: 'agent.ask.find',
    Grep: 'agent.ask.find',
    WebFetch: 'agent.ask.fetch',
    WebSearch: 'agent.ask.websearch',
    Bash: 'agent.ask.bash',
  };
  return keys[name] ? t(keys[name]) : t('agent.ask.other', { tool: toolLabel(name, {}).label });
}

export interface UsageWindow {
  line: string;
  percent: number | null;
}

/** The usage report split into its windows (lines beginning "Current") and the rest. */
export function usageParts(report: string): { windows: UsageWindow[]; details: string } {
  const windows: UsageWindow[] = [];
  const rest: string[] = [];
  for (const line of report.split('\n')) {
    if (line.trimStart().startsWith('Current')) {
      const m = /(\d+(?:\.\d+)?)\s*%\s*used/i.exec(line);
      windows.push({ line: line.trim(), percent: m ? Math.min(100, Number(m[1])) : null });
    } else rest.push(line);
  }
  return { windows, details: rest.join('\n').replace(/\n{3,}/g, '\n\n').trim() };
}

export type SessionGroup = 'today' | 'yesterday' | 'week' | 'older';

const DAY = 86400000;

function dayStart(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function sessionGroup(lastModified: number, now: number): SessionGroup {
  const days = Math.round((dayStart(now) - dayStart(lastModified)) / DAY);
  if (days <= 0) return 'today';
  if (days === 1) return 'yesterday';
  if (days < 7) return 'week';
  return 'older';
}

export function sessionTime(lastModified: number, now: number, lang: string): string {
  const g = sessionGroup(lastModified, now);
  const d = new Date(lastModified);
  if (g === 'today' || g === 'yesterday') return d.toLocaleTimeString(lang, { hour: '2-digit', minute: '2-digit' });
  return d.toLocaleDateString(lang, { day: 'numeric', month: 'short' });
}

/** The sessions matching a search, grouped by their last change, newest first. */
export function groupSessions(list: SessionSummary[], query: string, now: number): { group: SessionGroup; sessions: SessionSummary[] }[] {
  const q = query.trim().toLowerCase();
  const shown = list
    .filter((s) => q === '' || [s.customTitle, s.summary, s.firstPrompt].some((x) => typeof x === 'string' && x.toLowerCase().includes(q)))
    .sort((a, b) => b.lastModified - a.lastModified);
  const order: SessionGroup[] = ['today', 'yesterday', 'week', 'older'];
  return order
    .map((group) => ({ group, sessions: shown.filter((s) => sessionGroup(s.lastModified, now) === group) }))
    .filter((g) => g.sessions.length > 0);
}
