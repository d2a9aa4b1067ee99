// The course-languages dialog: coverage per language, rename / make source /
// remove, and adding a language by search and region. Each change is one undo step.
import { useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { LANG_CODE_RE, member } from '../../course/model';
import { addLanguage, makeSourceLanguage, removeLanguage, renameLanguage, translationCoverage } from '../../course/operations';
import { Modal } from '../shell/Modal';
import { useT } from '../shell/hooks';
import { confirm, prompt } from '../session/ask';
import { docOps } from '../session/documentStore';
import { openModal } from '../session/uiStore';
import { useDocValue, useLanguages } from './edit';
import { help } from './help';
import { canAdd, cleanRegion, codeToAdd, languageChips, languageName } from './languages';

export function LanguagesDialog(): ReactElement {
  const tr = useT();
  const course = useDocValue((s) => s.course);
  const docId = useDocValue((s) => s.docId);
  const langs = useLanguages();
  const [search, setSearch] = useState('');
  const [region, setRegion] = useState('');
  const searchBox = useRef<HTMLInputElement>(null);
  const opened = useRef(docId);
  const close = () => openModal(null);
  // Another document on screen closes the dialog.
  useEffect(() => {
    if (docId !== opened.current) close();
  }, [docId]);
  useEffect(() => searchBox.current?.focus(), []);
  const coverage = useMemo(() => translationCoverage(course, langs), [course, langs]);
  const code = codeToAdd(search, region);
  const chips = languageChips(search, region, langs);

  const add = (c: string) => {
    if (!canAdd(c, langs)) return;
    docOps.apply((d) => addLanguage(d, c), 'lang-add');
  };
  const rename = async (lang: string) => {
    const answer = await prompt(tr('lang.rename'), tr('lang.renamePrompt', { lang }), lang);
    if (answer === undefined) return;
    const next = answer.trim();
    if (!LANG_CODE_RE.test(next) || langs.includes(next)) return;
    docOps.apply((d) => renameLanguage(d, lang, next), 'lang-rename');
  };
  const remove = async (lang: string) => {
    const ok = await confirm(tr('lang.removeConfirm', { lang }), tr('lang.remove'), tr('lang.remove'), true);
    if (ok) docOps.apply((d) => removeLanguage(d, lang), 'lang-remove');
  };

  return (
    <Modal title={tr('lang.title')} size="wide" onClose={close}>
      <p className="insp-type-desc">{help('courseInfo', 'other-languages')}</p>
      <table className="lang-table">
        <thead>
          <tr>
            <th>{tr('lang.code')}</th>
            <th>{tr('lang.name')}</th>
            <th>{tr('lang.coverage')}</th>
            <th>
              <span className="wb-sr">{tr('lang.actions')}</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {coverage.map((c, i) => (
            <tr key={c.lang} data-lang={c.lang}>
              <td>
                <strong>{c.lang}</strong> {i === 0 && <span className="pill">{tr('lang.source')}</span>}
              </td>
              <td>{languageName(c.lang)}</td>
              <td className="lang-coverage">{`${c.total - c.missing.length}/${c.total}`}</td>
              <td className="lang-actions">
                <button type="button" className="link" onClick={() => void rename(c.lang)}>
                  {tr('lang.rename')}
                </button>
                {i > 0 && (
                  <>
                    <button type="button" className="link" onClick={() => docOps.apply((d) => makeSourceLanguage(d, c.lang), 'lang-source')}>
                      {tr('lang.makeSource')}
                    </button>
                    <button type="button" className="link danger" onClick={() => void remove(c.lang)}>
                      {tr('lang.remove')}
                    </button>
                  </>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <h3 className="lang-add-title">{tr('lang.add')}</h3>
      <div className="insp-row">
        <input
          ref={searchBox}
          type="search"
          className="insp-input grow"
          aria-label={tr('lang.search')}
          placeholder={tr('lang.search')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <input
          type="text"
          className="insp-input lang-region"
          aria-label={tr('lang.region')}
          placeholder={tr('lang.region')}
          value={region}
          onChange={(e) => setRegion(cleanRegion(e.target.value))}
        />
        <button type="button" className="btn primary" disabled={!canAdd(code, langs)} onClick={() => add(code)}>
          {'+ ' + (code === '' ? '—' : code)}
        </button>
      </div>
      <div className="lang-chips">
        {chips.map((chip) => (
          <button key={chip.code} type="button" className="lang-chip" disabled={chip.disabled} onClick={() => add(chip.code)}>
            <strong>{chip.code}</strong> {chip.name}
          </button>
        ))}
      </div>
      <p className="insp-hint">{tr('lang.addHint')}</p>
    </Modal>
  );
}

export const sourceOf = (info: unknown): unknown => member(info, 'source-language');
