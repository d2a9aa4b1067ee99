// The preview's player document: the template with the course and a fixed scope in
// its boot block, and a bridge script that runs before the player and speaks to the editor.
import { BOOT_CLOSE, bootRange, scriptSafeJson, writeBoot, type BootRecord } from '../player/boot';
import type { PlayerState } from './previewStore';

export const PREVIEW_SCOPE = 'editor-preview';
export const PREVIEW_KEY = 'mirelto.player.' + PREVIEW_SCOPE;
/** The host the player sends its model requests to (its Messages endpoint). */
export const MODEL_API_HOST = 'api.anthropic.com';

export type PreviewTheme = 'system' | 'light' | 'dark';

export interface PreviewDocumentOptions {
  seed?: PlayerState | null;
  lang?: string | null;
  /** No key stored: judgement nodes show the author's panels. */
  manualJudges?: boolean;
  theme?: PreviewTheme;
}

export interface BridgeConfig {
  key: string;
  seed: string | null;
  theme: PreviewTheme;
  apiHost: string;
}

// Plain script text: it runs in the frame before the player, on its own, so nothing
// of the editor's bundle may leak into it. Every message goes to the parent window
// only, and only the parent window's messages are taken.
const BRIDGE_SOURCE = String.raw`(function (config) {
  'use strict';
  var parentWindow = window.parent;
  function post(message) {
    try { parentWindow.postMessage(message, '*'); } catch (e) { /* the editor is gone */ }
  }

  // Memory storage, the preview key mirrored to the editor as "state".
  var items = new Map();
  var memory = {
    getItem: function (k) { k = String(k); return items.has(k) ? items.get(k) : null; },
    setItem: function (k, v) {
      k = String(k); v = String(v);
      items.set(k, v);
      if (k === config.key) post({ mirelto: 'state', state: v });
    },
    removeItem: function (k) { items.delete(String(k)); },
    clear: function () { items.clear(); },
    key: function (i) { var keys = Array.from(items.keys()); return i >= 0 && i < keys.length ? keys[i] : null; },
    get length() { return items.size; }
  };
  if (config.seed !== null) items.set(config.key, config.seed);
  try { Object.defineProperty(window, 'localStorage', { value: memory, configurable: true }); } catch (e) { /* keep the page's own */ }

  // Model requests go to the editor, one id each, answered by "ai-result".
  var nextId = 0;
  var waiting = new Map();
  var realFetch = window.fetch ? window.fetch.bind(window) : null;
  window.fetch = function (input, init) {
    var url = typeof input === 'string' ? input : input && typeof input.url === 'string' ? input.url : String(input);
    if (url.indexOf(config.apiHost) < 0) return realFetch ? realFetch(input, init) : Promise.reject(new TypeError('fetch unavailable'));
    nextId += 1;
    var id = nextId;
    var body = init && typeof init.body === 'string' ? init.body : '{}';
    return new Promise(function (resolve) {
      waiting.set(id, resolve);
      post({ mirelto: 'ai', id: id, body: body });
    });
  };
  // A failed relay must show "failed" with "Try again", never the no-AI notice.
  try {
    window.claude = { complete: function () { return Promise.reject(new Error('the call failed')); } };
  } catch (e) { /* read-only */ }

  // Theme: the dark media conditions and colour-scheme declarations, rewritten.
  var theme = config.theme;
  function rewrite(text) {
    if (theme === 'system') return text;
    var cond = theme === 'dark' ? '(min-width:0px)' : '(prefers-color-scheme:dark) and (prefers-color-scheme:light)';
    return String(text)
      .replace(/\(\s*prefers-color-scheme\s*:\s*dark\s*\)/gi, cond)
      .replace(/color-scheme\s*:\s*light\s+dark/gi, 'color-scheme:' + theme);
  }
  var mediaTexts = new WeakMap();
  var schemeTexts = new WeakMap();
  function eachRule(list, fn) {
    for (var i = 0; i < list.length; i++) {
      var rule = list[i];
      fn(rule);
      if (rule.cssRules && !rule.media) { try { eachRule(rule.cssRules, fn); } catch (e) { /* unreadable */ } }
    }
  }
  function applySheets() {
    var sheets = document.styleSheets;
    for (var s = 0; s < sheets.length; s++) {
      var rules;
      try { rules = sheets[s].cssRules; } catch (e) { continue; }
      eachRule(rules, function (rule) {
        if (rule.media && typeof rule.media.mediaText === 'string') {
          if (!mediaTexts.has(rule)) {
            if (!/prefers-color-scheme/i.test(rule.media.mediaText)) return;
            mediaTexts.set(rule, rule.media.mediaText);
          }
          var wanted = rewrite(mediaTexts.get(rule));
          if (rule.media.mediaText !== wanted) rule.media.mediaText = wanted;
        } else if (rule.style) {
          if (!schemeTexts.has(rule)) {
            var v = rule.style.getPropertyValue('color-scheme');
            if (!/light\s+dark/i.test(v)) return;
            schemeTexts.set(rule, v);
          }
          rule.style.setProperty('color-scheme', theme === 'system' ? schemeTexts.get(rule) : theme);
        }
      });
    }
    var root = document.documentElement;
    if (root) root.style.colorScheme = theme === 'system' ? '' : theme;
    var meta = document.querySelector('meta[name="color-scheme"]');
    if (meta) meta.setAttribute('content', theme === 'system' ? 'light dark' : theme);
  }
  // Frames of author and AI HTML: their documents are kept and given rewritten.
  var frameTexts = new WeakMap();
  var frameProto = window.HTMLIFrameElement && window.HTMLIFrameElement.prototype;
  var srcdoc = frameProto && Object.getOwnPropertyDescriptor(frameProto, 'srcdoc');
  if (srcdoc && srcdoc.set) {
    Object.defineProperty(frameProto, 'srcdoc', {
      configurable: true,
      enumerable: srcdoc.enumerable,
      get: function () { return srcdoc.get.call(this); },
      set: function (text) { frameTexts.set(this, String(text)); srcdoc.set.call(this, rewrite(String(text))); }
    });
  }
  function applyFrames() {
    var frames = document.querySelectorAll('iframe');
    for (var i = 0; i < frames.length; i++) {
      if (frameTexts.has(frames[i]) && srcdoc) srcdoc.set.call(frames[i], rewrite(frameTexts.get(frames[i])));
    }
  }
  function applyTheme() { try { applySheets(); applyFrames(); } catch (e) { /* a theme is never worth a broken page */ } }

  window.addEventListener('message', function (event) {
    if (event.source !== parentWindow) return;
    var data = event.data;
    if (!data || typeof data !== 'object') return;
    if (data.mirelto === 'ai-result' && typeof data.id === 'number' && waiting.has(data.id)) {
      var resolve = waiting.get(data.id);
      waiting.delete(data.id);
      var status = typeof data.status === 'number' && data.status >= 200 && data.status <= 599 ? data.status : 502;
      resolve(new Response(JSON.stringify(data.json === undefined ? null : data.json), { status: status, headers: { 'Content-Type': 'application/json' } }));
    } else if (data.mirelto === 'course' && typeof data.boot === 'string' && (data.seed === null || typeof data.seed === 'string')) {
      // The edited course, played in this page from the seed, as a new page would: storage holds only
      // the seed, the old player's pending requests are dropped (their answers find no one), and the
      // first screen is reported even when it looks like the last one.
      var page = window.MireltoPlayer;
      if (!page || typeof page.replay !== 'function') return;
      items.clear();
      if (data.seed !== null) items.set(config.key, data.seed);
      waiting.clear();
      lastScreen = null;
      page.replay(data.boot);
      report();
    } else if (data.mirelto === 'theme' && (data.theme === 'system' || data.theme === 'light' || data.theme === 'dark')) {
      theme = data.theme;
      applyTheme();
    }
  });

  // Look: the editor's background shows through; the player's toasts never show.
  var look = document.createElement('style');
  look.textContent = 'html,body.mirelto-player-widget,.mirelto-player-bar{background:transparent!important}' +
    '.mirelto-player-bar{border-bottom:0!important;box-shadow:none!important}' +
    '.mirelto-player-step-sandbox{background:transparent!important;border:0!important}' +
    '.mirelto-player-toast{display:none!important}';

  // What the player shows: the welcome screen, or a done step under review.
  var lastScreen = null;
  function report() {
    var active = document.querySelector('.mirelto-player-journey-active');
    var cover = active === null;
    var reviewing = active ? active.getAttribute('data-step') : null;
    var text = (cover ? '1' : '0') + '|' + (reviewing === null ? '' : 'r:' + reviewing);
    if (text === lastScreen) return;
    lastScreen = text;
    post({ mirelto: 'screen', cover: cover, reviewing: reviewing });
  }
  function start() {
    (document.head || document.documentElement).appendChild(look);
    applyTheme();
    report();
    new MutationObserver(report).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  }
  if (document.body && document.readyState !== 'loading') start();
  else document.addEventListener('DOMContentLoaded', start);
})`;

/** A seed as the bridge stores it: the state's JSON text, or null to start afresh. */
export function seedText(seed: PlayerState | null | undefined): string | null {
  return seed ? JSON.stringify(seed) : null;
}

/** The boot record of the preview: the course, the fixed scope, the chosen language and the author flag. */
export function previewBoot(course: unknown, options: Pick<PreviewDocumentOptions, 'lang' | 'manualJudges'> = {}): BootRecord {
  const boot: BootRecord = { course, scope: PREVIEW_SCOPE };
  if (typeof options.lang === 'string' && options.lang !== '') boot.lang = options.lang;
  if (options.manualJudges) boot.preview = true;
  return boot;
}

/** The bridge script for a seed and a theme, ready to sit in an inline script element. */
export function buildBridgeScript(seed: PlayerState | null | undefined, theme: PreviewTheme = 'system'): string {
  const config: BridgeConfig = {
    key: PREVIEW_KEY,
    seed: seedText(seed),
    theme,
    apiHost: MODEL_API_HOST,
  };
  const script = BRIDGE_SOURCE + '(' + scriptSafeJson(config) + ');';
  return script.replace(/<\/script/gi, '<\\/script');
}

/** The player document for the preview frame. Throws when the template is not the player's. */
export function buildPreviewDocument(template: string, course: unknown, options: PreviewDocumentOptions = {}): string {
  const html = writeBoot(template, previewBoot(course, options));
  const afterBoot = bootRange(html)!.end + BOOT_CLOSE.length;
  const playerAt = html.indexOf('<script>', afterBoot);
  const bridge = '<script>' + buildBridgeScript(options.seed ?? null, options.theme ?? 'system') + '</script>';
  if (playerAt < 0) return html + bridge;
  return html.slice(0, playerAt) + bridge + html.slice(playerAt);
}
