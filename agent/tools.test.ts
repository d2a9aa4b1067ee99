// The course tools against the real document session: targets, the edit path
// (one undo step, all or nothing), every operation's rules, placing, verdicts.
import { soundCourse } from '../checker/fixtures';
import { check } from '../checker';
import { activateDocument, documentSet, openDocument, resetDocuments } from '../workbench/session/documentSet';
import { documentStore, docOps, isDirty } from '../workbench/session/documentStore';
import { runTool, verdictText } from './tools';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Loose = any;
const live = () => documentStore.getState();
const course = (): Loose => live().course;

function small(): Loose {
  return {
    info: { 'course-id': 'c-1', 'source-language': 'pt', 'other-languages': [], title: [{ lang: 'pt', text: 'Frações' }], start: 'sm1' },
    nodes: [
      { id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [{ lang: 'pt', text: 'Início' }], content: {} },
      { id: 'q1', type: 'quiz', position: { x: 280, y: 0 }, title: [{ lang: 'pt', text: 'Teste' }], content: {} },
      { id: 'q3', type: 'quiz', position: { x: 560, y: 0 }, title: [{ lang: 'pt', text: 'Outro' }], content: {} },
      { id: 'sm2', type: 'static-md', position: { x: 560, y: 130 }, title: [{ lang: 'pt', text: 'Fim' }], content: {} },
    ],
    edges: [
      { from: 'sm1', to: 'q1' },
      { from: 'q1', to: 'q3' },
      { from: 'q3', to: 'sm2' },
    ],
  };
}

beforeEach(() => resetDocuments());
afterEach(() => resetDocuments());

const edit = (operations: unknown, conversation: string | null = null) => runTool('edit_course', { operations, summary: 's' }, conversation);

describe('targets', () => {
  it('fails without a course, names unknown tools, and turns wrong argument types into errors', () => {
    for (const name of ['read_course', 'validate_course', 'edit_course', 'show_node', 'auto_layout']) {
      expect(runTool(name, {}, null)).toEqual({ text: 'No course is open in the editor. Ask the person to open one or start a new one.', isError: true });
    }
    expect(runTool('format_disk', {}, null)).toEqual({ text: 'The editor has no tool called format_disk.', isError: true });
    openDocument(small(), { path: '/c/fracoes.mgf', saved: true });
    const before = course();
    expect(runTool('edit_course', { operations: 'add a node' }, null)).toEqual({ text: 'No operations to apply.', isError: true });
    expect(runTool('edit_course', null, null)).toEqual({ text: 'No operations to apply.', isError: true });
    expect(edit([{ op: 'add_node', node: { type: 7 } }]).isError).toBe(true);
    expect(course()).toBe(before);
  });

  it('works on the conversation course and brings it on screen for changes only', () => {
    const a = openDocument(small(), { path: '/c/a.mgf', saved: true });
    const b = openDocument({ ...small(), info: { ...small().info, title: [{ lang: 'pt', text: 'Outro curso' }] } }, { saved: true });
    expect(live().docId).toBe(b);
    expect(runTool('validate_course', {}, a).text).toMatch(/^Course "Frações" \(a\.mgf\): /);
    expect(live().docId).toBe(b); // reading does not switch tabs
    const r = edit([{ op: 'update_node', id: 'sm1', title: [{ lang: 'pt', text: 'Olá' }] }], a);
    expect(r.isError).toBeUndefined();
    expect(live().docId).toBe(a);
    expect(course().nodes[0].title[0].text).toBe('Olá');
    // a closed conversation course falls back to the one on screen
    expect(runTool('validate_course', {}, 'doc-gone').text).toMatch(/^Course "Frações" \(a\.mgf\)/);
  });
});

describe('edit_course', () => {
  it('applies all operations as one undo step and answers with the changes and the verdict', () => {
    openDocument(small(), { path: '/c/fracoes.mgf', saved: true });
    const before = course();
    const r = edit([
      { op: 'add_node', node: { type: 'quiz', title: [{ lang: 'pt', text: 'Novo' }] }, near: 'q1' },
      { op: 'set_edges', from: 'q1', edges: [{ to: 'q2', when: { key: 'q1.x', operator: 'eq', value: 'a' } }, { to: 'q3' }] },
      { op: 'set_edges', from: 'q2', edges: [{ to: 'q3' }] },
    ]);
    expect(r.isError).toBeUndefined();
    const lines = r.text.split('\n');
    expect(lines.slice(0, 4)).toEqual([
      'Course "Frações" (fracoes.mgf): applied 3 operations as one undo step.',
      '- added q2 (quiz)',
      '- set the 2 edges leaving q1: → q2 (when q1.x = a), → q3 (fallback)',
      '- set the 1 edge leaving q2: → q3 (fallback)',
    ]);
    expect(lines[4]).toBe('');
    expect(r.text).toContain('\n\nValidation: ' + verdictText(check(course()), 40));
    expect(live().past).toEqual([before]);
    expect(isDirty(live())).toBe(true);
    docOps.undo();
    expect(course()).toBe(before);
  });

  it('a failing operation changes nothing and names its number, label and reason', () => {
    openDocument(small(), { saved: true });
    const before = course();
    const r = edit([
      { op: 'add_node', node: { type: 'bool' } },
      { op: 'update_node', id: 'zz9', title: [] },
      { op: 'delete_node', id: 'sm1' },
    ]);
    expect(r).toEqual({ text: 'Operation 2 (update_node zz9): there is no node zz9. Nothing was changed.', isError: true });
    expect(course()).toBe(before);
    expect(live().past).toEqual([]);
  });

  it('two quick agent edits stay two undo steps', () => {
    openDocument(small(), { saved: true });
    edit([{ op: 'add_node', node: { type: 'bool' } }]);
    edit([{ op: 'add_node', node: { type: 'bool' } }]);
    expect(live().past).toHaveLength(2);
  });

  it.each([
    ['no object', 'x', 'Operation 1 (?): an operation is an object with an op. Nothing was changed.'],
    ['unknown op', { op: 'explode', id: 'q1' }, 'Operation 1 (explode q1): unknown operation; use add_node, update_node, delete_node, rename_node, set_edges or update_info. Nothing was changed.'],
    ['bad type', { op: 'add_node', node: { type: 'video' } }, 'Operation 1 (add_node video): the type must be one of static-md, static-html, dynamic-md, dynamic-html, quiz, form, bool, choice, score, noul. Nothing was changed.'],
    ['id of another type', { op: 'add_node', node: { type: 'quiz', id: 'sm9' } }, 'Operation 1 (add_node sm9): a quiz id is q and a number (q2). Nothing was changed.'],
    ['taken id', { op: 'add_node', node: { type: 'quiz', id: 'q3' } }, 'Operation 1 (add_node q3): q3 is taken; the next free one is q2. Nothing was changed.'],
    ['title not a list', { op: 'add_node', node: { type: 'quiz', title: 'Hi' } }, 'Operation 1 (add_node quiz): title must be a list of { lang, text }. Nothing was changed.'],
    ['content not an object', { op: 'add_node', node: { type: 'quiz', content: [] } }, 'Operation 1 (add_node quiz): content must be an object. Nothing was changed.'],
    ['section not whole', { op: 'add_node', node: { type: 'quiz', section: 1.5 } }, 'Operation 1 (add_node quiz): section must be a whole number. Nothing was changed.'],
    ['near unknown', { op: 'add_node', node: { type: 'quiz' }, near: 'x1' }, 'Operation 1 (add_node quiz): there is no node x1. Nothing was changed.'],
    ['update nothing', { op: 'update_node', id: 'q1' }, 'Operation 1 (update_node q1): nothing to change: give title, content or section. Nothing was changed.'],
    ['update section', { op: 'update_node', id: 'q1', section: 'two' }, 'Operation 1 (update_node q1): section must be a whole number or null. Nothing was changed.'],
    ['rename pattern', { op: 'rename_node', id: 'q1', new_id: 'sm7' }, 'Operation 1 (rename_node q1): a quiz id is q and a number. Nothing was changed.'],
    ['rename taken', { op: 'rename_node', id: 'q1', new_id: 'q3' }, 'Operation 1 (rename_node q1): q3 is taken. Nothing was changed.'],
    ['edges not a list', { op: 'set_edges', from: 'q1', edges: {} }, 'Operation 1 (set_edges q1): edges must be a list. Nothing was changed.'],
    ['edge not object', { op: 'set_edges', from: 'q1', edges: ['q3'] }, 'Operation 1 (set_edges q1): edge 1 is not an object. Nothing was changed.'],
    ['edge to unknown', { op: 'set_edges', from: 'q1', edges: [{ to: 'q3' }, { to: 'b8' }] }, 'Operation 1 (set_edges q1): there is no node b8. Nothing was changed.'],
    ['edge when', { op: 'set_edges', from: 'q1', edges: [{ to: 'q3', when: 'q1.x = 1' }] }, 'Operation 1 (set_edges q1): edge 1: when must be a condition object. Nothing was changed.'],
    ['empty info', { op: 'update_info', info: {} }, 'Operation 1 (update_info): info must name at least one field. Nothing was changed.'],
    ['remove title', { op: 'update_info', info: { title: null } }, 'Operation 1 (update_info): title cannot be removed. Nothing was changed.'],
    ['course-id kept', { op: 'update_info', info: { 'course-id': 'other' } }, 'Operation 1 (update_info): the course-id identifies the course and is kept. Nothing was changed.'],
    ['start unknown', { op: 'update_info', info: { start: 'q9' } }, 'Operation 1 (update_info): there is no node q9. Nothing was changed.'],
    ['source code', { op: 'update_info', info: { 'source-language': 'Portuguese' } }, 'Operation 1 (update_info): "Portuguese" is not a language code (pt, en, pt-BR…). Nothing was changed.'],
    ['other languages', { op: 'update_info', info: { 'other-languages': 'es' } }, 'Operation 1 (update_info): other-languages must be a list of language codes. Nothing was changed.'],
  ])('refuses %s', (_name, op, text) => {
    openDocument(small(), { saved: true });
    const before = course();
    expect(edit([op])).toEqual({ text, isError: true });
    expect(course()).toBe(before);
  });

  it('adds a quiz with the next free id 280 to the right of its near node, down a row while taken', () => {
    openDocument(small(), { saved: true });
    // q1 sits at (280, 0); (560, 0) holds q3 and (560, 130) holds sm2
    const r = edit([{ op: 'add_node', node: { type: 'quiz' }, near: 'q1' }]);
    expect(r.text).toContain('- added q2 (quiz)');
    const q2 = course().nodes.find((n: Loose) => n.id === 'q2');
    expect(q2).toEqual({ id: 'q2', type: 'quiz', position: { x: 560, y: 260 }, title: [{ lang: 'pt', text: '' }], content: {} });
  });

  it('places a node without anchor right of everything, and one reached by a new edge beside its source', () => {
    openDocument(small(), { saved: true });
    edit([
      { op: 'add_node', node: { type: 'bool' } },
      { op: 'add_node', node: { type: 'form' } },
      { op: 'set_edges', from: 'sm2', edges: [{ to: 'f1' }] },
    ]);
    const at = (id: string) => course().nodes.find((n: Loose) => n.id === id).position;
    expect(at('b1')).toEqual({ x: 840, y: 0 });
    expect(at('f1')).toEqual({ x: 840, y: 130 });
  });

  it('set_edges puts the new edges where the first old one was and drops the rest', () => {
    const c = small();
    c.edges = [{ from: 'sm1', to: 'q1' }, { from: 'q1', to: 'q3' }, { from: 'sm2', to: 'q1' }, { from: 'q3', to: 'sm2' }, { from: 'sm2', to: 'q3' }];
    openDocument(c, { saved: true });
    const r = edit([{ op: 'set_edges', from: 'sm2', edges: [{ to: 'sm1' }] }]);
    expect(r.isError).toBeUndefined();
    expect(course().edges).toEqual([{ from: 'sm1', to: 'q1' }, { from: 'q1', to: 'q3' }, { from: 'sm2', to: 'sm1' }, { from: 'q3', to: 'sm2' }]);
    expect(edit([{ op: 'set_edges', from: 'sm2', edges: [] }]).text).toContain('- removed the edges leaving sm2');
  });

  it('delete, rename and info changes report what they did', () => {
    const c = small();
    c.info['other-languages'] = ['en'];
    c.nodes[0].title.push({ lang: 'en', text: 'Start' });
    openDocument(c, { saved: true });
    const r = edit([
      { op: 'delete_node', id: 'sm1' },
      { op: 'rename_node', id: 'q3', new_id: 'q9' },
      { op: 'update_info', info: { 'other-languages': ['es', 'pt'], description: null, author: 'Ana' } },
      { op: 'update_node', id: 'q9', section: 2, content: { items: [] } },
    ]);
    expect(r.isError, r.text).toBeUndefined();
    expect(r.text.split('\n').slice(1, 5)).toEqual([
      '- deleted sm1 and its 1 edge; the start is now q1',
      '- renamed q3 to q9',
      '- info: other-languages, removed description, author',
      '- updated q9 (content, section)',
    ]);
    expect(course().info['other-languages']).toEqual(['es']);
    expect(course().nodes[0].title).toEqual([{ lang: 'pt', text: 'Teste' }, { lang: 'es', text: '' }]);
    expect(course().edges[0]).toEqual({ from: 'q1', to: 'q9' });
  });
});

describe('reading tools', () => {
  it('validate_course lists the problems and how many were left out', () => {
    const broken: Loose = soundCourse();
    for (let i = 0; i < 320; i++) broken.nodes.push({ id: `sm${100 + i}`, type: 'static-md', title: [{ lang: 'en', text: '' }], content: {} });
    openDocument(broken, { saved: true });
    const result = check(course());
    expect(result.issues.length).toBeGreaterThan(300);
    const text = runTool('validate_course', {}, null).text;
    const lines = text.split('\n');
    expect(lines[0]).toBe(`Course "Fractions": ${result.errors} error${result.errors === 1 ? '' : 's'}, ${result.warnings} warnings:`);
    expect(lines).toHaveLength(1 + 300 + 1);
    expect(lines[1]).toMatch(/^(ERROR|WARNING) \S/);
    expect(lines[301]).toBe(`… and ${result.issues.length - 300} more.`);
  });

  it.each([
    [null, 'Not validated.'],
    [{ issues: [], errors: 0, warnings: 0, byNode: {}, byEdge: {} }, 'Valid: no errors, no warnings.'],
    [
      {
        issues: [
          { level: 'error', where: 'node q1', message: 'm1' },
          { level: 'warning', where: 'graph', message: 'm2' },
        ],
        errors: 1,
        warnings: 1,
      },
      '1 error, 1 warning:\nERROR node q1: m1\nWARNING graph: m2',
    ],
  ])('verdict %#', (result, text) => {
    expect(verdictText(result as Loose, 10)).toBe(text);
  });

  it('read_course gives the outline, chosen nodes with their edges, or the whole file text', () => {
    openDocument(small(), { path: '/c/fracoes.mgf', saved: true });
    const outline = runTool('read_course', {}, null).text;
    expect(outline.split('\n')[0]).toBe('Course "Frações" (fracoes.mgf), in outline (read nodes in full with `nodes`):');
    const body = JSON.parse(outline.slice(outline.indexOf('\n') + 1, outline.indexOf('\n\nValidation: ')));
    expect(body.nodes[1]).toEqual({ id: 'q1', type: 'quiz', title: 'Teste' });
    expect(body.edges[1]).toEqual({ i: 1, from: 'q1', to: 'q3' });
    expect(outline).toContain('\n "info": {'); // one space per level
    const nodes = runTool('read_course', { nodes: ['q3'] }, null).text;
    expect(nodes.split('\n')[0]).toBe('Course "Frações" (fracoes.mgf), nodes q3:');
    expect(JSON.parse(nodes.slice(nodes.indexOf('\n') + 1)).edges).toEqual([{ i: 1, from: 'q1', to: 'q3' }, { i: 2, from: 'q3', to: 'sm2' }]);
    expect(runTool('read_course', { nodes: ['q3', 'x1', 'y2'] }, null)).toEqual({ text: 'There is no node x1, y2. The nodes are: sm1, q1, q3, sm2.', isError: true });
    expect(runTool('read_course', { full: true }, null).text).toBe('Course "Frações" (fracoes.mgf), in full:\n' + docOps.serialized());
  });

  it('get_schema lists the definitions, gives one, and refuses unknown names', () => {
    const list = runTool('get_schema', {}, null).text;
    expect(list).toContain('\n\nDefinitions (get_schema with one of these names gives it in full; "course" gives the top level, "all" the whole schema):\n- courseInfo: ');
    expect(JSON.parse(runTool('get_schema', { definition: ' quizOption ' }, null).text)).toHaveProperty('type');
    expect(JSON.parse(runTool('get_schema', { definition: 'course' }, null).text)).not.toHaveProperty('$defs');
    const bad = runTool('get_schema', { definition: 'video' }, null);
    expect(bad.isError).toBe(true);
    expect(bad.text).toMatch(/^There is no definition "video"\. The definitions are: course, courseInfo, /);
  });

  it('get_editor_state describes the screen, the tabs and the selection', () => {
    const a = openDocument(small(), { path: '/c/a.mgf', saved: true });
    openDocument(small(), { saved: false });
    docOps.select({ nodes: ['q1'] });
    const state = JSON.parse(runTool('get_editor_state', {}, a).text);
    expect(Object.keys(state)).toEqual(['onScreen', 'conversationCourse', 'openCourses', 'view', 'selection']);
    expect(state.onScreen).toMatchObject({ title: 'Frações', file: null, unsavedChanges: true, languages: ['pt'], nodes: 4, edges: 3 });
    expect(state.conversationCourse).toMatchObject({ file: '/c/a.mgf', unsavedChanges: false });
    expect(state.openCourses).toEqual([{ name: 'a.mgf', onScreen: false }, { name: 'Frações', onScreen: true }]);
    expect(state.view).toBe('Graph');
    expect(state.selection).toEqual({ nodes: [{ id: 'q1', type: 'quiz', title: 'Teste' }], edge: null });
  });
});

describe('tools that open or show', () => {
  it('replace_course with nothing open opens a dirty tab that the next tools work on', () => {
    expect(runTool('replace_course', { course: { nodes: [] } }, null)).toEqual({ text: 'A course is an object with info, nodes and edges.', isError: true });
    const r = runTool('replace_course', { course: small(), summary: 's' }, null);
    expect(r.docId).toBeDefined();
    expect(r.text.split('\n')[0]).toBe('Course "Frações": opened in a new tab; 4 nodes, 3 edges.');
    expect(isDirty(live())).toBe(true);
    openDocument(small(), { saved: true }); // another tab comes on screen
    const next = edit([{ op: 'add_node', node: { type: 'bool' } }], r.docId!);
    expect(next.isError).toBeUndefined();
    expect(live().docId).toBe(r.docId);
  });

  it('replace_course keeps the course id and earlier positions, as one undo step, and asks for a layout when needed', () => {
    openDocument(small(), { saved: true });
    const before = course();
    const next = small();
    next.info['course-id'] = 'another';
    next.nodes = next.nodes.map(({ position: _p, ...n }: Loose) => n);
    next.nodes.push({ id: 'b1', type: 'bool', title: [], content: {} }, { id: 'b2', type: 'bool', title: [], content: {} });
    const r = runTool('replace_course', { course: next, summary: 's' }, null);
    expect(r.text.split('\n')[0]).toBe('Course "Frações": replaced, as one undo step; 6 nodes, 3 edges, arranged automatically on the canvas.');
    expect(course().info['course-id']).toBe('c-1');
    expect(course().nodes[1].position).toEqual({ x: 280, y: 0 });
    expect(live().layoutRequested).toBeGreaterThan(0);
    expect(live().past).toEqual([before]);
  });

  it('new_course opens a clean document; a bad language is refused', () => {
    expect(runTool('new_course', { language: 'Deutsch', title: 'X' }, null)).toEqual({ text: '"Deutsch" is not a language code (pt, en, pt-BR…).', isError: true });
    const r = runTool('new_course', { language: ' es ', title: ' Números ' }, null);
    expect(r.text).toBe('Opened a new course, "Números", in a new tab (es). It has one static-md step, sm1, which is the start. This conversation now works on it.');
    expect(live().docId).toBe(r.docId);
    expect(isDirty(live())).toBe(false);
    expect(course().info['source-language']).toBe('es');
    expect(documentSet.getState().order).toEqual([r.docId]);
  });

  it('show_node selects the node on screen; auto_layout asks the Map for a layout', () => {
    const a = openDocument(small(), { saved: true });
    openDocument(small(), { saved: true });
    expect(runTool('show_node', { id: 'q7' }, a)).toEqual({ text: 'There is no node q7.', isError: true });
    expect(runTool('show_node', { id: 'q3' }, a)).toEqual({ text: 'Showing q3 on the canvas, selected.' });
    expect(live().docId).toBe(a);
    expect(live().selection.nodes).toEqual(['q3']);
    docOps.setTab('json');
    activateDocument(a);
    expect(runTool('auto_layout', {}, a).text).toBe('The nodes are being arranged on the canvas.');
    expect(live().tab).toBe('canvas');
    expect(live().layoutRequested).toBeGreaterThan(0);
  });
});
