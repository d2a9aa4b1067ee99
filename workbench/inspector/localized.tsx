// The localized text editor (language tabs, compare mode, preview) and the prompt
// editor with its {{STORAGE: …}} completion.
import { memo, useCallback, useMemo, useRef, useState, type KeyboardEvent, type ReactElement } from 'react';
import { asString, isObject, member } from '../../course/model';
import { rangeText, type KeyEntry } from '../../course/progress';
import { t } from '../prefs/i18n';
import { useT } from '../shell/hooks';
import { docOps } from '../session/documentStore';
import { applyCompletion, completionQuery, insertPlaceholder, matchKeys } from './completion';
import { promptKeys, useLanguages } from './edit';
import { Field, GrowingTextArea } from './fields';
import { addLocalized, removePath, writeLocalized } from './paths';
import { HtmlPreview, MarkdownPreview } from './preview';

export type TextKind = 'plain' | 'inline' | 'markdown' | 'html' | 'prompt';

function entryText(list: unknown, lang: string): string {
  if (!Array.isArray(list)) return '';
  const e = list.find((x) => member(x, 'lang') === lang);
  return asString(member(e, 'text')) ?? '';
}

export interface LocalizedProps {
  path: string;
  list: unknown;
  label: string;
  help?: string;
  kind: TextKind;
  optional?: boolean;
  minRows?: number;
  owner?: string;
}

export const LocalizedEditor = memo(function LocalizedEditor(props: LocalizedProps): ReactElement | null {
  const { path, list, label, help, kind, optional, owner } = props;
  const tr = useT();
  const langs = useLanguages();
  const source = langs[0] ?? '';
  const [chosen, setChosen] = useState(source);
  const [compare, setCompare] = useState<string | null>(null);
  const [preview, setPreview] = useState(false);
  const lang = langs.includes(chosen) ? chosen : source;
  const other = compare !== null && langs.includes(compare) && compare !== lang ? compare : langs.find((l) => l !== lang) ?? null;
  const comparing = compare !== null && langs.length > 1;

  if (!Array.isArray(list)) {
    if (!optional) return null;
    return (
      <Field label={label} help={help}>
        <button type="button" className="insp-add" onClick={() => docOps.apply(addLocalized(path), 'add-field')}>
          {'+ ' + tr('insp.add', { what: label })}
        </button>
      </Field>
    );
  }

  const tools = (
    <>
      {langs.length > 1 && (
        <button
          type="button"
          className={`insp-chip${comparing ? ' on' : ''}`}
          aria-pressed={comparing}
          onClick={() => setCompare(comparing ? null : (langs.find((l) => l !== lang) ?? null))}
        >
          {tr('loc.compare')}
        </button>
      )}
      {(kind === 'markdown' || kind === 'html') && (
        <button type="button" className={`insp-chip${preview ? ' on' : ''}`} aria-pressed={preview} onClick={() => setPreview(!preview)}>
          {tr('loc.preview')}
        </button>
      )}
      {optional && (
        <button type="button" className="insp-chip danger" onClick={() => docOps.apply(removePath(path), 'remove-field')}>
          {tr('insp.remove')}
        </button>
      )}
    </>
  );

  const editorFor = (l: string) => (
    <OneLanguage key={l} path={path} list={list} lang={l} source={source} kind={kind} minRows={props.minRows} owner={owner} preview={preview} label={label} />
  );

  return (
    <Field label={label} help={help} tools={tools} className="insp-localized">
      {comparing && other ? (
        <div className="insp-compare">
          {[lang, other].map((l, side) => (
            <div key={side} className="insp-compare-col">
              <select
                className="insp-select small"
                aria-label={tr('loc.compare')}
                value={l}
                onChange={(e) => (side === 0 ? setChosen(e.target.value) : setCompare(e.target.value))}
              >
                {langs.map((x) => (
                  <option key={x} value={x}>
                    {x === source ? `${x} ★` : x}
                  </option>
                ))}
              </select>
              {editorFor(l)}
            </div>
          ))}
        </div>
      ) : (
        <>
          {langs.length > 1 && (
            <div className="insp-langtabs" role="tablist" aria-label={label}>
              {langs.map((l) => {
                const missing = kind !== 'prompt' && entryText(list, l) === '';
                return (
                  <button
                    key={l}
                    type="button"
                    role="tab"
                    aria-selected={l === lang}
                    className={`insp-langtab${l === lang ? ' on' : ''}`}
                    title={l === source ? tr('lang.source') : undefined}
                    onClick={() => setChosen(l)}
                  >
                    {l === source ? `${l} ★` : l}
                    {missing && <span className="insp-dot" aria-hidden="true" />}
                  </button>
                );
              })}
            </div>
          )}
          {editorFor(lang)}
        </>
      )}
    </Field>
  );
});

interface OneLanguageProps {
  path: string;
  list: unknown[];
  lang: string;
  source: string;
  kind: TextKind;
  minRows?: number;
  owner?: string;
  preview: boolean;
  label: string;
}

function OneLanguage({ path, list, lang, source, kind, minRows, owner, preview, label }: OneLanguageProps): ReactElement {
  const text = entryText(list, lang);
  const sourceText = lang === source ? '' : entryText(list, source);
  const write = useCallback((value: string) => docOps.apply(writeLocalized(path, lang, value), `text:${path}:${lang}`), [path, lang]);
  const empty = text === '' ? ' empty' : '';
  const name = `${label} (${lang})`;
  if (preview && (kind === 'markdown' || kind === 'html')) {
    return kind === 'markdown' ? <MarkdownPreview text={text} className="insp-preview" /> : <HtmlPreview html={text} />;
  }
  if (kind === 'plain' || kind === 'inline') {
    return (
      <input
        type="text"
        className={`insp-input${empty}`}
        aria-label={name}
        lang={lang}
        value={text}
        placeholder={sourceText}
        onChange={(e) => write(e.target.value)}
      />
    );
  }
  if (kind === 'prompt') {
    return (
      <PromptEditor
        value={text}
        onChange={write}
        minRows={minRows ?? 5}
        owner={owner}
        label={name}
        placeholder={lang === source ? t('loc.promptPlaceholder') : t('loc.optionalLang')}
      />
    );
  }
  return (
    <GrowingTextArea
      className={`${kind === 'html' ? 'mono' : ''}${empty}`}
      aria-label={name}
      lang={lang}
      value={text}
      minRows={minRows ?? 4}
      spellCheck={kind === 'html' ? false : undefined}
      placeholder={sourceText.slice(0, 300)}
      onChange={write}
    />
  );
}

// ---------------------------------------------------------------------------
// Prompt editor.

export interface PromptEditorProps {
  value: string;
  onChange: (text: string) => void;
  minRows?: number;
  owner?: string;
  label?: string;
  placeholder?: string;
  className?: string;
}

interface OpenList {
  from: number;
  items: KeyEntry[];
  active: number;
}

/** A monospace growing text area that completes progress keys after "{{" and offers them in a selector. */
export function PromptEditor({ value, onChange, minRows = 5, owner, label, placeholder, className }: PromptEditorProps): ReactElement {
  const tr = useT();
  const area = useRef<HTMLTextAreaElement | null>(null);
  const [list, setList] = useState<OpenList | null>(null);
  const [armed, setArmed] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pendingCaret = useRef<number | null>(null);
  const focused = useRef(false);

  const refresh = (text: string, caret: number) => {
    const q = completionQuery(text.slice(0, caret));
    if (!q) return setList(null);
    setList({ from: q.from, items: matchKeys(promptKeys(owner), q.partial), active: 0 });
  };

  const choose = (key: string) => {
    const el = area.current;
    if (!el || !list) return;
    const next = applyCompletion(el.value, el.selectionStart ?? el.value.length, list.from, key);
    setList(null);
    pendingCaret.current = next.caret;
    onChange(next.text);
    requestAnimationFrame(() => {
      if (pendingCaret.current !== null && area.current) {
        area.current.focus();
        area.current.setSelectionRange(pendingCaret.current, pendingCaret.current);
        pendingCaret.current = null;
      }
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!list || list.items.length === 0) return;
    const n = list.items.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setList({ ...list, active: (list.active + step + n) % n });
    } else if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      choose(list.items[list.active].key);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setList(null);
    }
  };

  const options = useMemo(() => (armed ? promptKeys(owner) : []), [armed, owner]);

  return (
    <div className="insp-prompt">
      <GrowingTextArea
        areaRef={area}
        className={`mono${value === '' ? ' empty' : ''}${className ? ' ' + className : ''}`}
        aria-label={label}
        aria-autocomplete="list"
        aria-expanded={list !== null && list.items.length > 0}
        spellCheck={false}
        value={value}
        minRows={minRows}
        placeholder={placeholder}
        onChange={(text, el) => {
          onChange(text);
          refresh(text, el.selectionStart ?? text.length);
        }}
        onKeyDown={onKeyDown}
        onFocus={() => {
          focused.current = true;
        }}
        onBlur={() => {
          if (closeTimer.current) clearTimeout(closeTimer.current);
          closeTimer.current = setTimeout(() => setList(null), 150);
        }}
      />
      {list && list.items.length > 0 && (
        <ul className="insp-completion" role="listbox">
          {list.items.map((k, i) => (
            <li
              key={k.key}
              role="option"
              aria-selected={i === list.active}
              className={i === list.active ? 'on' : undefined}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(k.key)}
            >
              <span className="mono">{k.key}</span> <span className="muted">{rangeText(k)}</span>
            </li>
          ))}
        </ul>
      )}
      <select
        className="insp-select small insp-insert"
        aria-label={tr('prompt.insertKey')}
        value=""
        onFocus={() => setArmed(true)}
        onPointerDown={() => setArmed(true)}
        onChange={(e) => {
          const key = e.target.value;
          if (!key) return;
          const el = area.current;
          // Without a caret (never focused) the key goes at the end.
          const caret = el && focused.current ? el.selectionStart : null;
          const next = insertPlaceholder(value, caret, key);
          onChange(next.text);
        }}
      >
        <option value="">{tr('prompt.insertKey')}</option>
        {options.map((k) => (
          <option key={k.key} value={k.key}>
            {`${k.key} (${rangeText(k)})`}
          </option>
        ))}
      </select>
    </div>
  );
}

/** Whether a value is a localized list (for callers that pass members through). */
export const isList = (v: unknown): v is unknown[] => Array.isArray(v) && v.every((e) => isObject(e));
