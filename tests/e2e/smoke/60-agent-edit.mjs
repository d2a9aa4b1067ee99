// The agent in the real window: the editor starts the real sidecar on this
// machine's Node with the stand-in agent library; a scripted turn edits the open
// course through edit_course after an allowed ask, the Map shows the new node,
// and Undo takes the change back.
import { join } from 'node:path';

const SUFFIX = ' — Mirelto Graph Editor';

const course = {
  $schema: 'https://mirelto.org/graph/schema/v1/',
  info: {
    'course-id': '6b1f0c2e-1d2a-4c3b-9e8f-7a6b5c4d3e2f',
    'source-language': 'pt',
    'other-languages': [],
    title: [{ lang: 'pt', text: 'Frações' }],
    author: 'Ana',
    version: '1.0.0',
    date: '2026-01-05',
    start: 'sm1',
  },
  nodes: [{ id: 'sm1', type: 'static-md', position: { x: 0, y: 0 }, title: [{ lang: 'pt', text: 'Boas-vindas' }], content: { item: [{ lang: 'pt', text: 'Leia primeiro.' }] } }],
  edges: [],
};

const turn = {
  steps: [
    { text: 'Vou acrescentar um quiz.' },
    { stdout: 'a stray line that is not JSON' },
    {
      tool: 'mcp__mirelto__edit_course',
      input: {
        operations: [
          { op: 'add_node', node: { type: 'quiz', title: [{ lang: 'pt', text: 'Verificação' }] }, near: 'sm1' },
          { op: 'set_edges', from: 'sm1', edges: [{ to: 'q1' }] },
        ],
        summary: 'Um quiz depois das boas-vindas',
      },
    },
    { text: 'Pronto: o quiz q1 vem depois das boas-vindas.' },
  ],
};

export default async function (app) {
  const path = app.writeFile('fracoes.mgf', JSON.stringify(course, null, 2) + '\n');
  const script = app.writeFile('agent-script.json', JSON.stringify({ turns: [turn] }));
  const editor = app.launch([path], {
    env: {
      MIRELTO_AGENT_STANDIN_SDK: join(app.root, 'host/agent/testing/standin-sdk.mjs'),
      MIRELTO_STANDIN_SCRIPT: script,
    },
  });
  const win = await app.waitForWindow(`fracoes.mgf${SUFFIX}`, { timeout: 45000 });
  app.assert(!editor.exited, `the editor ended: ${editor.stderr()}`);
  await app.waitFor(() => /mirelto: ready after/.test(editor.stderr()), { what: 'the interface to start', timeout: 30000 });
  await app.sleep(500);
  await app.screenshot('60-agent-start', win);

  // The panel opens, starts the sidecar and focuses its text box.
  await app.key(win, 'ctrl+shift+a');
  await app.sleep(2500);
  await app.screenshot('60-agent-panel', win);
  await app.type(win, 'Acrescente um quiz');
  await app.key(win, 'Return');

  // The ask in mode "ask": nothing changes before Allow (focused) is pressed.
  await app.sleep(2500);
  const titleBefore = await app.title(win);
  app.assert(titleBefore === `fracoes.mgf${SUFFIX}`, `the course changed before the ask was answered: ${titleBefore}`);
  await app.screenshot('60-agent-ask', win);
  await app.key(win, 'Return');
  await app.waitForTitle(win, `• fracoes.mgf${SUFFIX}`, { timeout: 20000 });
  await app.sleep(1500);
  const shot = await app.screenshot('60-agent-edited', win);
  const ink = await app.inkFraction(shot, 40);
  app.assert(ink > 0.01, `the window looks blank (${(ink * 100).toFixed(2)}% drawn)`);

  await app.key(win, 'ctrl+s');
  await app.waitForTitle(win, `fracoes.mgf${SUFFIX}`, { timeout: 20000 });
  const edited = JSON.parse(app.readFile(path));
  app.assert(JSON.stringify(edited.nodes.map((n) => n.id)) === '["sm1","q1"]', `nodes after the edit: ${edited.nodes.map((n) => n.id)}`);
  app.assert(JSON.stringify(edited.edges) === '[{"from":"sm1","to":"q1"}]', `edges after the edit: ${JSON.stringify(edited.edges)}`);

  // One Undo takes the whole change back.
  await app.key(win, 'ctrl+z');
  await app.waitForTitle(win, `• fracoes.mgf${SUFFIX}`, { timeout: 20000 });
  await app.key(win, 'ctrl+s');
  await app.waitForTitle(win, `fracoes.mgf${SUFFIX}`, { timeout: 20000 });
  const undone = JSON.parse(app.readFile(path));
  app.assert(JSON.stringify(undone.nodes.map((n) => n.id)) === '["sm1"]', `nodes after Undo: ${undone.nodes.map((n) => n.id)}`);
  app.assert(undone.edges.length === 0, 'edges after Undo');
  app.log('the agent edited the course and Undo took it back');
}
