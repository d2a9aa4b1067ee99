#!/usr/bin/env node
// A local stand-in for OpenRouter, for tests only: the model list, chat completions
// and the decisions endpoint, answering validly by default or by a scripted fault.
//
//   node tests/fake-openrouter.mjs [port]      (0 or nothing: a free port)
// prints "fake-openrouter listening on <port>" once it listens.
//
// Control (tests only, same server):
//   POST /__script   {"decisions": ["unknown-label", …], "chat": ["500", …]}
//                    queues faults, one per coming request of that endpoint
//   GET  /__requests → every request received: {path, authorization, headers, body}
//   POST /__reset    forgets the queue and the requests
//   GET  /__health   → "ok"
//
// Faults: unknown-label, sums, wrong-model, low-confidence, not-json, 401, 500,
// 502-json, timeout (never answers), empty (chat: an empty text), html-attack
// (chat: markup that would run script if it were ever put in a page), valid.
import { createServer } from 'node:http';

const MODELS = ['anthropic/claude-sonnet-4.6', 'openai/gpt-5.6-luna', 'typesafe/jev-1.13', 'typesafe/jev-1.14'];

const queues = { decisions: [], chat: [] };
const requests = [];
const hanging = new Set();

function send(res, status, value, type = 'application/json') {
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

function validAnswer(question) {
  const criteria = question?.criteria;
  if (question?.type === 'noul') return { noul: 0.8 };
  if (question?.type === 'choice') {
    const names = criteria && typeof criteria === 'object' ? Object.keys(criteria) : [];
    const probabilities = {};
    names.forEach((n, i) => (probabilities[n] = i === 0 ? 1 : 0));
    return { choice: names[0] ?? '', confidence: 0.9, probabilities };
  }
  const levels = Array.isArray(criteria) ? criteria.length : 2;
  const probabilities = {};
  for (let i = 0; i < levels; i++) probabilities[String(i)] = i === levels - 1 ? 0.8 : i === levels - 2 ? 0.2 : 0;
  return { score: levels - 1, confidence: 0.9, probabilities };
}

function decisions(body, fault) {
  const answers = {};
  for (const [key, q] of Object.entries(body?.questions ?? {})) answers[key] = validAnswer(q);
  const first = Object.keys(answers)[0];
  if (fault === 'unknown-label' && first) {
    const a = answers[first];
    if (a.probabilities) a.probabilities['bogus'] = 0.3;
  }
  if (fault === 'sums' && first) {
    const a = answers[first];
    if (a.probabilities) for (const k of Object.keys(a.probabilities)) a.probabilities[k] = a.probabilities[k] / 2;
  }
  if (fault === 'low-confidence' && first && 'confidence' in answers[first]) answers[first].confidence = 0.3;
  const model = fault === 'wrong-model' ? 'typesafe/jev-2.0' : `${body?.model ?? ''}-20260917`;
  return { model, answers, usage: { input_tokens: 321, output_tokens: 45, cost: 0.00042 } };
}

function chat(body) {
  const user = (body?.messages ?? []).find((m) => m.role === 'user')?.content ?? '';
  const judged = /Level reached: (\S+)/.exec(user);
  const text = `AI-written page for the student.${judged ? ` The judged level was ${judged[1]}.` : ''}`;
  return {
    id: 'gen-fake',
    model: body?.model ?? '',
    choices: [{ index: 0, message: { role: 'assistant', content: text } }],
    usage: { prompt_tokens: 120, completion_tokens: 30, cost: 0.0123 },
  };
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

function answerFault(res, fault) {
  switch (fault) {
    case '401':
      send(res, 401, { error: { message: 'No auth credentials found', code: 401 } });
      return true;
    case '500':
      send(res, 500, '<html><body>Internal Server Error</body></html>', 'text/html');
      return true;
    case '502-json':
      send(res, 502, { error: { message: 'Provider returned error', code: 502 } });
      return true;
    case 'not-json':
      send(res, 200, 'this is not json', 'text/plain');
      return true;
    case 'timeout':
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return true;
    default:
      return false;
  }
}

const server = createServer(async (req, res) => {
  try {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const path = url.pathname;
    if (path === '/__health') return send(res, 200, 'ok', 'text/plain');
    if (path === '/__requests') return send(res, 200, requests);
    if (path === '/__reset' && req.method === 'POST') {
      queues.decisions = [];
      queues.chat = [];
      requests.length = 0;
      return send(res, 200, { ok: true });
    }
    if (path === '/__script' && req.method === 'POST') {
      const script = JSON.parse((await readBody(req)) || '{}');
      for (const name of ['decisions', 'chat']) if (Array.isArray(script[name])) queues[name].push(...script[name]);
      return send(res, 200, { ok: true });
    }
    const text = req.method === 'POST' ? await readBody(req) : '';
    let body = null;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      body = null;
    }
    const headers = { ...req.headers };
    delete headers.authorization;
    requests.push({ path, method: req.method, authorization: req.headers.authorization ?? null, headers, body, text });
    // The model list is public; everything else needs the key.
    if (path === '/api/v1/models' && req.method === 'GET') return send(res, 200, { data: MODELS.map((id) => ({ id, name: id })) });
    if (!/^Bearer \S+/.test(req.headers.authorization ?? '')) {
      return send(res, 401, { error: { message: 'No auth credentials found', code: 401 } });
    }
    if (path === '/api/v1/chat/completions' && req.method === 'POST') {
      const fault = queues.chat.shift() ?? 'valid';
      if (answerFault(res, fault)) return;
      const answer = chat(body);
      if (fault === 'empty') answer.choices[0].message.content = '';
      if (fault === 'html-attack') {
        answer.choices[0].message.content =
          'Look **here** <img src=x onerror="top.__pwned=1"><script>top.__pwned=2</script></script><b>done</b>';
      }
      return send(res, 200, answer);
    }
    if (path === '/api/alpha/decisions' && req.method === 'POST') {
      const fault = queues.decisions.shift() ?? 'valid';
      if (answerFault(res, fault)) return;
      return send(res, 200, decisions(body, fault));
    }
    send(res, 404, { error: { message: `no route ${path}` } });
  } catch (error) {
    send(res, 500, { error: { message: String(error) } });
  }
});

const port = Number(process.argv[2] || process.env.MIRELTO_FAKE_AI_PORT || 0);
server.listen(port, '127.0.0.1', () => {
  const address = server.address();
  console.log(`fake-openrouter listening on ${typeof address === 'object' && address ? address.port : port}`);
});

function stop() {
  for (const res of hanging) res.destroy();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 1000).unref();
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
