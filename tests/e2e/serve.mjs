// Serves the built interface (build/ui) on localhost for the browser tests, so
// it runs with the stand-in host; only files inside that folder are reachable.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../build/ui');
const port = Number(process.env.MIRELTO_UI_PORT || process.argv[2] || 4817);

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

// The same policy as the desktop host's scheme, so a page that works here works there.
const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self'; " +
  "worker-src 'self' blob:; frame-src 'self' mirelto://frame blob: about:; child-src 'self' mirelto://frame blob:; " +
  "media-src 'self' data: blob: https:; object-src 'none'; base-uri 'none'; form-action 'none'";

// Frame documents (the desktop host's "mirelto://frame"): inline scripts run, nothing is fetched.
const FRAME_CSP =
  "default-src 'none'; script-src 'unsafe-inline' https:; style-src 'unsafe-inline' https:; " +
  "img-src data: blob: https:; font-src data: https:; media-src data: blob: https:; " +
  "frame-src blob: about: data:; connect-src 'none'; base-uri 'none'; form-action 'none'; " +
  'sandbox allow-scripts allow-popups allow-forms allow-modals allow-popups-to-escape-sandbox';
const frames = new Map();

async function frameRequest(req, res, path) {
  if (req.method === 'POST' && path === '/__frames') {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const name = `/__frames/${randomBytes(12).toString('hex')}.html`;
    frames.set(name, Buffer.concat(chunks));
    while (frames.size > 16) frames.delete(frames.keys().next().value);
    res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
    res.end(name);
    return true;
  }
  const doc = frames.get(path);
  if (!doc) return false;
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Security-Policy': FRAME_CSP });
  res.end(doc);
  return true;
}

// The stand-in host's OpenRouter requests, passed on to the local fake server
// (tests/fake-openrouter.mjs) when its port is known, headers and all.
const fakeAiPort = Number(process.env.MIRELTO_FAKE_AI_PORT || 0);
const AI_PREFIX = '/__openrouter/';

async function aiRequest(req, res, url) {
  if (!fakeAiPort) return false;
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const headers = {};
  for (const name of ['authorization', 'content-type']) if (req.headers[name]) headers[name] = req.headers[name];
  try {
    const answer = await fetch(`http://127.0.0.1:${fakeAiPort}/${url.pathname.slice(AI_PREFIX.length)}${url.search}`, {
      method: req.method,
      headers,
      body: req.method === 'GET' || req.method === 'HEAD' ? undefined : Buffer.concat(chunks),
    });
    const body = Buffer.from(await answer.arrayBuffer());
    res.writeHead(answer.status, { 'Content-Type': answer.headers.get('content-type') ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(body);
  } catch (error) {
    // The connection was cut (a test that waits for a time limit): cut ours too.
    res.destroy(error instanceof Error ? error : undefined);
  }
  return true;
}

const server = createServer(async (req, res) => {
  try {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname.startsWith('/__frames') && (await frameRequest(req, res, url.pathname))) return;
    if (url.pathname.startsWith(AI_PREFIX) && (await aiRequest(req, res, url))) return;
    let path = decodeURIComponent(url.pathname);
    if (path === '/' || path === '') path = '/index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) throw new Error('outside');
    if (!(await stat(file)).isFile()) throw new Error('not a file');
    const body = await readFile(file);
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'Cache-Control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    res.end('not found');
  }
});

server.listen(port, '127.0.0.1', () => console.log(`serving ${root} on http://127.0.0.1:${port}/`));
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
