// Retakes the pictures of the teacher's guide (docs/img/*.png) from the real
// interface: the built workbench served locally with the stand-in host, driven in
// Debian's Chromium, and an exported player file. Run: `make guide-images`
// (after `make ui`), whenever the interface changes.
import { chromium, type Page } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPlayerDocument } from '../preview/exportDocument';
import { freePort, waitForServer } from '../tests/support/localServer';

const root = join(fileURLToPath(new URL('.', import.meta.url)), '..');
const out = join(root, 'docs', 'img');
const sampleText = (name: string) => readFileSync(join(root, 'examples', name), 'utf8');

/** Waits until nothing moves: fonts loaded, two quiet frames. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
  });
  await page.waitForTimeout(400);
}

async function shot(page: Page, name: string): Promise<void> {
  await settle(page);
  await page.screenshot({ path: join(out, name) });
  console.log(`docs/img/${name}`);
}

const mapNode = (page: Page, id: string) => page.locator(`.react-flow__node[data-id="${id}"]`);

async function editorShots(page: Page, base: string): Promise<void> {
  const files = {
    '/home/professora/cursos/paragrafo.mgf': sampleText('paragrafo.mgf'),
    '/home/professora/cursos/dormir-bem.mgf': sampleText('sleep-well.mgf'),
  };
  await page.addInitScript(
    ([seed]) => {
      (window as any).__mireltoSeed = {
        files: seed,
        prefs: { recent: ['/home/professora/cursos/paragrafo.mgf', '/home/professora/cursos/antigo.mgf'] },
      };
    },
    [files] as const,
  );
  await page.goto(`${base}/index.html`);

  // The start page, with a recent file that has gone.
  await page.locator('.wb-welcome-item.missing').waitFor();
  await page.locator('[data-sample]').first().waitFor();
  await shot(page, 'inicio.png');

  // A course on the Map.
  await page.locator('[data-recent="/home/professora/cursos/paragrafo.mgf"]').click();
  await mapNode(page, 's1').waitFor();
  await shot(page, 'mapa.png');

  // The inspector on the writing task, the score node and one edge.
  await page.locator('[data-action="sidebar"]').click();
  await mapNode(page, 'f1').click();
  await page.locator('.insp-node[data-node="f1"]').waitFor();
  await shot(page, 'inspetor-formulario.png');
  await mapNode(page, 's1').click();
  await page.locator('.insp-node[data-node="s1"]').waitFor();
  await shot(page, 'inspetor-nota.png');
  await page.locator('.cv-pill[data-edge="5"]').click();
  await settle(page);
  await shot(page, 'condicao.png');
  await page.locator('.react-flow__pane').click({ position: { x: 8, y: 8 } });
  await shot(page, 'informacoes-do-curso.png');

  // The problems panel of a course with a fault: the fallback of the score node removed.
  await page.evaluate(() => {
    const { docOps } = (window as any).__mireltoWorkbench;
    docOps.update((d: any) => {
      d.edges = d.edges.filter((e: any) => !(e.from === 's1' && !e.when));
    }, 'delete-edge');
  });
  await page.locator('[data-action="problems"]').click();
  await page.locator('.wb-problems').waitFor();
  await shot(page, 'problemas.png');
  await page.evaluate(() => (window as any).__mireltoWorkbench.docOps.undo());
  await page.locator('[data-action="problems"]').click();

  // The JSON view.
  await page.keyboard.press('Control+j');
  await page.locator('.cm-content').waitFor();
  await shot(page, 'json.png');
  await page.keyboard.press('Control+m');

  // The preview without a key: the preferences open once, then the player in degraded mode.
  await page.keyboard.press('Control+p');
  await page.getByRole('dialog').waitFor();
  await shot(page, 'preferencias.png');
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await page.frameLocator('iframe.pv-frame').locator('[data-action="start"]').waitFor();
  await shot(page, 'pre-visualizar.png');
  await page.keyboard.press('Control+m');

  // The bilingual course: languages dialog and the Map in the other language.
  await page.evaluate(() => (window as any).__mirelto.openAnswers.push('/home/professora/cursos/dormir-bem.mgf'));
  await page.locator('[data-action="open"]').click();
  await mapNode(page, 'b1').waitFor();
  await page.locator('[data-group="map"] select').selectOption('es');
  await shot(page, 'mapa-espanhol.png');
  await page.evaluate(() => (window as any).__mireltoWorkbench.uiStore.setState({ modal: 'languages' }));
  await page.getByRole('dialog').waitFor();
  await shot(page, 'idiomas.png');
  await page.keyboard.press('Escape');

  // The quick guide and the agent panel.
  await page.locator('[data-action="help"]').click();
  await page.getByRole('dialog').waitFor();
  await shot(page, 'guia-rapido.png');
  await page.keyboard.press('Escape');
  await page.locator('[data-action="agent"]').click();
  await settle(page);
  await shot(page, 'agente.png');
}

async function playerShots(page: Page, dir: string): Promise<void> {
  const template = readFileSync(join(root, 'player', 'generated', 'template.html'), 'utf8');
  const file = join(dir, 'paragrafo.html');
  writeFileSync(file, buildPlayerDocument(template, JSON.parse(sampleText('paragrafo.mgf'))));
  await page.route('https://api.anthropic.com/**', (route) => route.fulfill({ status: 503, body: '' }));
  await page.goto(pathToFileURL(file).href);
  await shot(page, 'player-inicio.png');
  const next = page.locator('[data-action="complete"]');
  await page.locator('[data-action="start"]').click();
  await next.click();
  await page.locator('[data-action="quiz-option"][data-option="0"]').click();
  await next.click();
  await page.locator('textarea').fill(
    'Ler todos os dias vale a pena porque amplia o vocabulário. Por exemplo, quem lê um conto por noite encontra palavras novas ' +
      'e aprende a usá-las. Além disso, a leitura treina a atenção, por isso fica mais fácil estudar e escrever textos claros.',
  );
  await shot(page, 'player-escrita.png');
  await next.click();
  await page.locator('.mirelto-player-judge').waitFor();
  await shot(page, 'player-julgamento.png');
}

async function main(): Promise<void> {
  mkdirSync(out, { recursive: true });
  const port = await freePort();
  const server = spawn(process.execPath, [join(root, 'tests/e2e/serve.mjs'), String(port)], { stdio: 'ignore' });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const dir = mkdtempSync(join(tmpdir(), 'mirelto-guide-'));
  try {
    const base = `http://127.0.0.1:${port}`;
    await waitForServer(`${base}/index.html`);
    const options = { viewport: { width: 1280, height: 760 }, locale: 'pt-BR', colorScheme: 'light' as const };
    const editor = await browser.newPage(options);
    editor.setDefaultTimeout(60_000);
    await editorShots(editor, base);
    const player = await browser.newPage({ ...options, viewport: { width: 1000, height: 720 } });
    player.setDefaultTimeout(60_000);
    await playerShots(player, dir);
  } finally {
    await browser.close();
    server.kill();
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
