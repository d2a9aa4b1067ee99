// Writing task ↔ state marks: a judgement node and the forms its state reads.
// Each side is hashed so the inspector can tell which one changed since the author
// last marked the pair as matching. Marks live in the open document only.
import { isObject, member, nodeId, nodeType, pickText, sourceLanguage, courseNodes } from '../../course/model';
import { placeholderKeys } from '../../course/placeholders';

/** 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hexadecimal digits. */
export function fnv1a(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}

export interface PairMark {
  form: string;
  state: string;
}

export interface WritingPair {
  formId: string;
  /** The form's instructions in the source language. */
  formText: string;
  formHash: string;
  stateHash: string;
  key: string;
}

/** The state values' texts: a text, or each entry of a list. */
function stateTexts(state: unknown): string[] {
  if (!isObject(state)) return [];
  const out: string[] = [];
  for (const v of Object.values(state)) {
    if (typeof v === 'string') out.push(v);
    else if (Array.isArray(v)) for (const e of v) if (typeof e === 'string') out.push(e);
  }
  return out;
}

/** The forms with localized instructions whose keys the judgement's state reads, in the order first read. */
export function writingPairs(course: unknown, judgement: unknown): WritingPair[] {
  const id = nodeId(judgement);
  const state = member(member(judgement, 'content'), 'state');
  if (id === undefined) return [];
  const formIds: string[] = [];
  for (const text of stateTexts(state)) {
    for (const key of placeholderKeys(text)) {
      const dot = key.indexOf('.');
      const node = dot < 0 ? key : key.slice(0, dot);
      if (!formIds.includes(node)) formIds.push(node);
    }
  }
  if (formIds.length === 0) return [];
  const stateHash = fnv1a(JSON.stringify(state ?? null));
  const source = sourceLanguage(course);
  const out: WritingPair[] = [];
  for (const formId of formIds) {
    const form = courseNodes(course).find((n) => nodeId(n) === formId && nodeType(n) === 'form');
    const instructions = member(member(form, 'content'), 'instructions');
    if (!form || !Array.isArray(instructions)) continue;
    const formText = pickText(instructions, source);
    out.push({ formId, formText, formHash: fnv1a(formText), stateHash, key: `${id}|${formId}` });
  }
  return out;
}

export type PairStatus = 'unmarked' | 'matching' | 'formChanged' | 'stateChanged' | 'bothChanged';

/** How a pair stands against its mark. */
export function pairStatus(pair: WritingPair, mark: PairMark | undefined): PairStatus {
  if (!mark) return 'unmarked';
  const formSame = mark.form === pair.formHash;
  const stateSame = mark.state === pair.stateHash;
  if (formSame && stateSame) return 'matching';
  if (!formSame && stateSame) return 'formChanged';
  if (formSame && !stateSame) return 'stateChanged';
  return 'bothChanged';
}
