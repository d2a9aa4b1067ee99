// Script evaluation in the real window's page, through WebKit's own remote
// inspector (WEBKIT_INSPECTOR_HTTP_SERVER; the editor allows inspection only
// with MIRELTO_DEVTOOLS). It speaks the inspector protocol over a WebSocket of
// its own making, since this Node has no WebSocket client without a flag.
import { connect } from 'node:net';
import { randomBytes } from 'node:crypto';

/** A text-frame WebSocket client: enough for the inspector's JSON messages. */
function openSocket(host, port, path) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, host);
    // Messages that come before anyone listens (with the handshake's answer) wait.
    const early = [];
    const listeners = { message: (text) => early.push(text), close: () => {} };
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    let pieces = [];
    const frame = (opcode, payload) => {
      const mask = randomBytes(4);
      const length = payload.length;
      const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
        : length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 255])
          : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(length)); return b; })()]);
      const body = Buffer.from(payload);
      for (let i = 0; i < body.length; i++) body[i] ^= mask[i % 4];
      socket.write(Buffer.concat([head, mask, body]));
    };
    const parse = () => {
      for (;;) {
        if (buffer.length < 2) return;
        const opcode = buffer[0] & 15;
        const fin = (buffer[0] & 0x80) !== 0;
        let length = buffer[1] & 127;
        let at = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          at = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          at = 10;
        }
        if (buffer.length < at + length) return;
        const payload = buffer.subarray(at, at + length);
        buffer = buffer.subarray(at + length);
        if (opcode === 8) socket.end();
        else if (opcode === 9) frame(10, payload);
        else if (opcode === 1 || opcode === 0) {
          pieces.push(payload);
          if (fin) {
            const text = Buffer.concat(pieces).toString('utf8');
            pieces = [];
            listeners.message(text);
          }
        }
      }
    };
    socket.on('connect', () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: ${host}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    });
    socket.on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString('latin1');
        buffer = buffer.subarray(end + 4);
        if (!/^HTTP\/1\.1 101/.test(head)) return reject(new Error(`the inspector refused the socket: ${head.split('\r\n')[0]}`));
        upgraded = true;
        resolve({
          send: (text) => frame(1, text),
          close: () => socket.end(),
          on: (name, fn) => {
            listeners[name] = fn;
            if (name === 'message') for (const text of early.splice(0)) fn(text);
          },
        });
      }
      parse();
    });
    socket.on('error', reject);
    socket.on('close', () => listeners.close());
  });
}

/**
 * The page of the editor's window: `evaluate(expression, { frame })` runs the
 * expression (awaiting a promise) in the top document, or in the frame whose
 * address starts with `frame`, and answers its value (JSON-able values only).
 */
export async function inspectPage(app, port) {
  const base = `http://127.0.0.1:${port}`;
  // The list of inspectable pages: the editor's, once its page is up.
  const path = await app.waitFor(
    async () => {
      const list = await (await fetch(`${base}/`)).text();
      return /mirelto:\/\/app\//.test(list) && /\/socket\/\d+\/\d+\/WebPage/.exec(list)?.[0];
    },
    { what: 'the editor page in the inspector list', timeout: 30000, interval: 250 },
  );
  const ws = await openSocket('127.0.0.1', port, path);
  let pageTarget = null;
  let nextId = 1;
  const waiting = new Map();
  const contexts = new Map(); // frameId → its document's latest context
  const watchers = new Map(); // event name → listeners
  const frames = new Map(); // frameId → url
  ws.on('message', (text) => {
    const message = JSON.parse(text);
    // A navigation to another origin tries a provisional page of its own; the
    // page stays the one that was there until a provisional one commits.
    if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page') {
      if (!message.params.targetInfo.isProvisional) pageTarget = message.params.targetInfo.targetId;
    } else if (message.method === 'Target.didCommitProvisionalTarget') {
      pageTarget = message.params.newTargetId;
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(message.params.message);
      if (inner.id && waiting.has(inner.id)) {
        waiting.get(inner.id)(inner);
        waiting.delete(inner.id);
      } else if (inner.method === 'Runtime.executionContextCreated') {
        // Only the documents' own worlds, not those of injected scripts.
        const c = inner.params.context;
        if ((c.type ?? (c.isPageContext === false ? 'user' : 'normal')) === 'normal') contexts.set(c.frameId, c.id);
      } else if (inner.method === 'Page.frameNavigated') {
        frames.set(inner.params.frame.id, inner.params.frame.url);
      }
      if (inner.method) for (const fn of watchers.get(inner.method) ?? []) fn(inner.params);
    }
  });
  await app.waitFor(() => pageTarget, { what: 'the inspector to name the page', timeout: 10000, interval: 50 });
  const call = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => reject(new Error(`${method}: no answer from the inspector`)), 15000);
      waiting.set(id, (answer) => {
        clearTimeout(timer);
        if (answer.error) reject(new Error(`${method}: ${answer.error.message}`));
        else resolve(answer.result);
      });
      ws.send(JSON.stringify({ id: 0, method: 'Target.sendMessageToTarget', params: { targetId: pageTarget, message: JSON.stringify({ id, method, params }) } }));
    });
  const walk = (tree) => {
    frames.set(tree.frame.id, tree.frame.url);
    for (const child of tree.childFrames || []) walk(child);
  };
  await call('Page.enable');
  await call('Runtime.enable');
  const contextFor = async (prefix) => {
    walk((await call('Page.getResourceTree')).frameTree);
    for (const [frameId, id] of contexts) if (frames.get(frameId)?.startsWith(prefix)) return id;
    return null;
  };
  return {
    async evaluate(expression, { frame } = {}) {
      // The value as a promise, whose settled value comes back as JSON.
      const params = { expression: `Promise.resolve((${expression}))` };
      if (frame) {
        params.contextId = await app.waitFor(() => contextFor(frame), { what: `a frame at ${frame}`, timeout: 15000 });
      }
      const made = await call('Runtime.evaluate', params);
      if (made.wasThrown) throw new Error(`the page threw: ${made.result.description}`);
      const { result, wasThrown } = await call('Runtime.awaitPromise', { promiseObjectId: made.result.objectId, returnByValue: true });
      if (wasThrown) throw new Error(`the page threw: ${result.description ?? JSON.stringify(result.value)}`);
      return result.value;
    },
    /** Any inspector command on the page (e.g. `Page.getResourceTree`), answered with its result. */
    call,
    /** Listens to one of the page's inspector events (e.g. `Worker.workerCreated`) by name. */
    on(method, fn) {
      watchers.set(method, [...(watchers.get(method) ?? []), fn]);
    },
    close: () => ws.close(),
  };
}
