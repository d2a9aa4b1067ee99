// The Map's operations through the document store: connecting, deleting, copy and
// paste with languages and placement, duplicating, inserting and moving.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentStore, docOps } from '../session/documentStore';
import { noticeStore, publishVisibleCentre } from './bridge';
import {
  connect,
  copySelection,
  cutSelection,
  deleteSelection,
  dropNode,
  duplicateSelection,
  insertNode,
  moveNodes,
  pasteText,
  selectAll,
} from './commands';

type Obj = Record<string, any>;
const en = (text: string) => [{ lang: 'en', text }];

const quizCourse = (): Obj => ({
  info: { 'source-language': 'en', 'other-languages': [], title: en('C'), start: 'sm1' },
  nodes: [
    { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: en('Welcome'), content: { item: en('Hi') } },
    { id: 'q1', type: 'quiz', position: { x: 300, y: 0 }, title: en('Check'), content: { questions: [] } },
    { id: 'b1', type: 'bool', position: { x: 600, y: 0 }, title: en('Again?'), content: { question: en('More?') } },
    { id: 'sm2', type: 'static-md', position: { x: 600, y: 200 }, title: en('End'), content: { item: en('Bye') } },
  ],
  edges: [
    { from: 'sm1', to: 'q1' },
    { from: 'q1', to: 'b1', when: { key: 'q1.score', operator: 'gte', value: 2 } },
    { from: 'q1', to: 'sm2' },
    { from: 'b1', to: 'sm2', when: { key: 'q1.score', operator: 'gte', value: 1 } },
  ],
});

const s = () => documentStore.getState();
const course = () => s().course as Obj;
const ids = () => course().nodes.map((n: Obj) => n.id);
const nodeById = (id: string) => course().nodes.find((n: Obj) => n.id === id);

beforeEach(() => {
  vi.useFakeTimers();
  docOps.load(quizCourse(), { docId: 'doc-a', path: '/c/a.mgf', saved: true });
  publishVisibleCentre(null);
  noticeStore.setState({ notice: null });
});
afterEach(() => {
  docOps.unload();
  vi.useRealTimers();
});

describe('connecting', () => {
  it('from a quiz with a fallback: the default condition, just before the fallback, then the edge alone is selected', () => {
    docOps.select({ nodes: ['q1'], edge: null });
    expect(connect('q1', 'sm1')).toBe(2);
    expect(course().edges[2]).toEqual({ from: 'q1', to: 'sm1', when: { key: 'q1.score', operator: 'gte', value: 1 } });
    expect(course().edges[3]).toEqual({ from: 'q1', to: 'sm2' });
    expect(s().selection).toEqual({ nodes: [], edge: 2 });
    expect(s().lastLabel).toBe('connect');
  });

  it('from a text node with a fallback: a second unconditioned edge before it; from a node without edges: appended', () => {
    connect('sm1', 'b1');
    expect(course().edges.slice(0, 2)).toEqual([{ from: 'sm1', to: 'b1' }, { from: 'sm1', to: 'q1' }]);
    expect(connect('sm2', 'sm1')).toBe(5);
    expect(course().edges[5]).toEqual({ from: 'sm2', to: 'sm1' });
  });
});

describe('deleting the selection', () => {
  it('deletes the selected nodes (label "delete") and clears the selection; else the selected edge', () => {
    docOps.select({ nodes: ['b1'], edge: 1 });
    deleteSelection();
    expect(ids()).toEqual(['sm1', 'q1', 'sm2']);
    expect(s().selection).toEqual({ nodes: [], edge: null });
    expect(s().lastLabel).toBe('delete');
    docOps.select({ edge: 0 });
    deleteSelection();
    expect(course().edges[0]).toEqual({ from: 'q1', to: 'sm2' });
    expect(s().lastLabel).toBe('delete-edge');
    expect(s().selection.edge).toBeNull();
    docOps.undo();
    docOps.undo();
    expect(course()).toEqual(quizCourse());
  });

  it('select all, then delete, then one undo brings every node back', () => {
    selectAll();
    expect(s().selection).toEqual({ nodes: ['sm1', 'q1', 'b1', 'sm2'], edge: null });
    deleteSelection();
    expect(ids()).toEqual([]);
    docOps.undo();
    expect(course()).toEqual(quizCourse());
  });
});

describe('copy, cut and paste', () => {
  it('copies the selected nodes in course order with the edges among them, in the clipboard format', () => {
    docOps.select({ nodes: ['b1', 'q1'], edge: null });
    const text = copySelection()!;
    expect(text.startsWith('{\n  "mirelto-editor/nodes": true,\n  "from": "doc-a",\n  "langs": [\n    "en"\n  ],\n  "nodes": [')).toBe(true);
    const value = JSON.parse(text);
    expect(value.nodes.map((n: Obj) => n.id)).toEqual(['q1', 'b1']);
    expect(value.edges).toEqual([quizCourse().edges[1]]);
    docOps.select({ nodes: [], edge: 1 });
    expect(copySelection()).toBeNull();
  });

  it('pasted into the same course: q2 and b2, the edge between them with its condition rewritten, each 60/60 from its original', () => {
    docOps.select({ nodes: ['q1', 'b1'], edge: null });
    const text = copySelection()!;
    expect(pasteText(text)).toBe(true);
    expect(ids()).toEqual(['sm1', 'q1', 'b1', 'sm2', 'q2', 'b2']);
    expect(course().edges.slice(4)).toEqual([{ from: 'q2', to: 'b2', when: { key: 'q2.score', operator: 'gte', value: 2 } }]);
    expect([nodeById('q2').position, nodeById('b2').position]).toEqual([{ x: 360, y: 60 }, { x: 660, y: 60 }]);
    expect(s().selection).toEqual({ nodes: ['q2', 'b2'], edge: null });
    expect(s().lastLabel).toBe('paste');
    // One undo step removes the copies and their positions together.
    docOps.undo();
    expect(course()).toEqual(quizCourse());
  });

  it('pasting again walks off the copies already there', () => {
    docOps.select({ nodes: ['q1'], edge: null });
    const text = copySelection()!;
    pasteText(text);
    pasteText(text);
    expect([nodeById('q2').position, nodeById('q3').position]).toEqual([{ x: 360, y: 60 }, { x: 400, y: 100 }]);
  });

  it('reconciles languages: an es node into an en+pt course gets en = the es text and an empty pt; es is dropped', () => {
    const target = quizCourse();
    target.info['other-languages'] = ['pt'];
    docOps.load(target, { docId: 'doc-b', saved: true });
    const clip = {
      'mirelto-editor/nodes': true,
      from: 'doc-x',
      langs: ['es'],
      nodes: [{ id: 'sm1', type: 'static-md', section: 7, title: [{ lang: 'es', text: 'Hola' }], content: { item: [{ lang: 'es', text: 'Texto' }] } }],
      edges: [],
    };
    pasteText(JSON.stringify(clip));
    const copy = nodeById('sm3');
    expect(copy.title).toEqual([{ lang: 'en', text: 'Hola' }, { lang: 'pt', text: '' }]);
    expect(copy.section).toBeUndefined();
  });

  it('from another document: the block is centred on the visible canvas, or right of the graph without one', () => {
    const clip = JSON.stringify([
      { id: 'sm1', type: 'static-md', title: en('A') },
      { id: 'sm9', type: 'static-md', title: en('B') },
    ]);
    pasteText(clip);
    // Box 480 × 92 centred on {600 + 280 + 240, 80 + 46}.
    expect([nodeById('sm3').position, nodeById('sm4').position]).toEqual([{ x: 880, y: 80 }, { x: 1140, y: 80 }]);
    publishVisibleCentre(() => ({ x: 1000, y: 500 }));
    pasteText(clip);
    expect([nodeById('sm5').position, nodeById('sm6').position]).toEqual([{ x: 760, y: 454 }, { x: 1020, y: 454 }]);
  });

  it.each([
    ['not JSON', 'hello'],
    ['an empty list', '[]'],
    ['an object without nodes', '{"a":1}'],
    ['nodes of unknown types', '[{"id":"x1","type":"video"}]'],
    ['a marked copy with no valid node', '{"mirelto-editor/nodes":true,"nodes":[{"type":"quiz"}]}'],
  ])('%s: nothing changes, no undo step, and the author is told', (_name, text) => {
    const before = course();
    expect(pasteText(text)).toBe(false);
    expect(course()).toBe(before);
    expect(s().past).toEqual([]);
    expect(noticeStore.getState().notice?.text).toBeTruthy();
  });

  it('accepts a whole course as a paste, with its languages', () => {
    const other = { info: { 'source-language': 'pt' }, nodes: [{ id: 'q7', type: 'quiz', title: [{ lang: 'pt', text: 'Prova' }] }], edges: [] };
    expect(pasteText(JSON.stringify(other))).toBe(true);
    expect(nodeById('q2').title).toEqual([{ lang: 'en', text: 'Prova' }]);
  });

  it('cut copies, then deletes with the label "cut"', () => {
    docOps.select({ nodes: ['sm2'], edge: null });
    const text = cutSelection();
    expect(JSON.parse(text!).nodes.map((n: Obj) => n.id)).toEqual(['sm2']);
    expect(ids()).toEqual(['sm1', 'q1', 'b1']);
    expect(s().lastLabel).toBe('cut');
  });
});

describe('duplicate, insert, drop and move', () => {
  it('duplicates the selection 40/40 away (no language reconciliation) and selects the copies', () => {
    docOps.select({ nodes: ['b1', 'q1'], edge: null });
    duplicateSelection();
    expect(ids().slice(4)).toEqual(['b2', 'q2']);
    expect([nodeById('q2').position, nodeById('b2').position]).toEqual([{ x: 340, y: 40 }, { x: 640, y: 40 }]);
    expect(s().selection.nodes).toEqual(['b2', 'q2']);
    expect(s().lastLabel).toBe('duplicate');
  });

  it('inserts right of the first selected node, else right of the graph at y 80; one undo step; revealed', () => {
    docOps.select({ nodes: ['q1'], edge: null });
    insertNode('choice');
    expect(nodeById('c1').position).toEqual({ x: 580, y: 0 });
    expect(s().selection).toEqual({ nodes: ['c1'], edge: null });
    expect(s().focus).toMatchObject({ node: 'c1' });
    docOps.select({ nodes: [], edge: null });
    vi.advanceTimersByTime(1000);
    insertNode('static-md');
    expect(nodeById('sm3').position).toEqual({ x: 880, y: 80 });
    expect(s().past.length).toBe(2);
    docOps.undo();
    expect(nodeById('sm3')).toBeUndefined();
  });

  it('drops a known type exactly at the point and selects it; refuses an unknown one', () => {
    expect(dropNode('form', { x: 12.4, y: -7.6 })).toBe('f1');
    expect(nodeById('f1').position).toEqual({ x: 12, y: -8 });
    expect(s().selection).toEqual({ nodes: ['f1'], edge: null });
    expect(s().focus).toMatchObject({ fit: true });
    const before = course();
    expect(dropNode('video', { x: 0, y: 0 })).toBeNull();
    expect(course()).toBe(before);
  });

  it('a move is one undo step that restores every moved node', () => {
    moveNodes({ sm1: { x: 5, y: 5 }, q1: { x: 300, y: 0 }, b1: { x: 700, y: 10 } });
    expect([nodeById('sm1').position, nodeById('b1').position]).toEqual([{ x: 5, y: 5 }, { x: 700, y: 10 }]);
    expect(s().past.length).toBe(1);
    docOps.undo();
    expect(course()).toEqual(quizCourse());
  });
});
