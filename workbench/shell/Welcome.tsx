// The start page, shown while no document is open: what to do first (new course,
// open one), the sample courses the program carries, and the recent files.
import { useEffect, useState, type ReactElement } from 'react';
import { getHost } from '../host/host';
import { currentLanguage } from '../prefs/i18n';
import { newCourseFlow, openCourseFlow } from '../session/flows';
import { usePrefs, useT } from './hooks';
import { loadSamples, openSample, sampleDescription, sampleTitle, type Sample } from './samples';
import { afterLaunch } from './startup';

const APP_NAME = 'Mirelto Graph Editor';

function splitPath(path: string): { name: string; folder: string } {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? { name: path, folder: '' } : { name: path.slice(cut + 1), folder: path.slice(0, cut) };
}

// ENOENT and ENOTDIR in the host's error text: the file is not there.
const GONE = /\(os error (2|20)\)$/;

/** For each path: whether it names a file now, or null when the host cannot tell. */
export async function filesExist(paths: readonly string[]): Promise<(boolean | null)[]> {
  const host = getHost();
  try {
    const found = await host.filesExist([...paths]);
    if (Array.isArray(found) && found.length === paths.length) return found.map((v) => (typeof v === 'boolean' ? v : null));
  } catch {
    // A host without the command: reading each file tells as much.
  }
  return Promise.all(
    paths.map((p) =>
      host.readText(p).then(
        () => true,
        (error: unknown) => (typeof error === 'string' && GONE.test(error) ? false : null),
      ),
    ),
  );
}

/** Whether each recent file still exists; unknown (not marked) when the host cannot tell. */
function useExisting(paths: readonly string[]): Record<string, boolean> {
  const [existing, setExisting] = useState<Record<string, boolean>>({});
  const key = paths.join('\n');
  useEffect(() => {
    let live = true;
    if (paths.length === 0) return;
    void filesExist(paths).then((found) => {
      if (!live) return;
      const map: Record<string, boolean> = {};
      paths.forEach((p, i) => {
        const value = found[i];
        if (typeof value === 'boolean') map[p] = value;
      });
      setExisting(map);
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return existing;
}

function Samples(): ReactElement {
  const t = useT();
  const lang = currentLanguage();
  const [samples, setSamples] = useState<Sample[] | null>(null);
  useEffect(() => {
    let live = true;
    // Not while the editor starts: a course given at launch replaces this page anyway.
    afterLaunch()
      .then(() => (live ? loadSamples() : []))
      .then((list) => live && setSamples(list))
      .catch(() => live && setSamples([]));
    return () => {
      live = false;
    };
  }, []);
  return (
    <section className="wb-welcome-section" aria-labelledby="wb-welcome-samples">
      <h2 id="wb-welcome-samples">{t('welcome.samples')}</h2>
      {samples === null ? (
        <p className="muted">…</p>
      ) : (
        <ul className="wb-welcome-list">
          {samples.map((s) => (
            <li key={s.name}>
              <button type="button" className="wb-welcome-item" data-sample={s.name} onClick={() => openSample(s)}>
                <span className="wb-welcome-item-title">{sampleTitle(s, lang)}</span>
                <span className="wb-welcome-item-detail muted">{sampleDescription(s, lang)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Recent(): ReactElement | null {
  const t = useT();
  const recent = usePrefs((s) => s.recent);
  const existing = useExisting(recent);
  if (recent.length === 0) return null;
  return (
    <section className="wb-welcome-section" aria-labelledby="wb-welcome-recent">
      <h2 id="wb-welcome-recent">{t('file.recent')}</h2>
      <ul className="wb-welcome-list">
        {recent.map((path) => {
          const { name, folder } = splitPath(path);
          const missing = existing[path] === false;
          return (
            <li key={path}>
              <button
                type="button"
                className={`wb-welcome-item${missing ? ' missing' : ''}`}
                data-recent={path}
                title={path}
                onClick={() => void openCourseFlow(path)}
              >
                <span className="wb-welcome-item-title">
                  {missing && <span aria-hidden="true">⚠ </span>}
                  {name}
                </span>
                <span className="wb-welcome-item-detail muted">
                  {missing ? t('err.notFound', { path: folder ? `${folder}/${name}` : name }) : folder}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function Welcome(): ReactElement {
  const t = useT();
  return (
    <div className="wb-welcome" data-welcome="">
      <div className="wb-welcome-card">
        <h1>{APP_NAME}</h1>
        <p className="wb-welcome-lead">{t('welcome.lead')}</p>
        <div className="wb-welcome-actions">
          <button type="button" className="btn primary" onClick={() => newCourseFlow()}>
            {t('file.new')}
          </button>
          <button type="button" className="btn" onClick={() => void openCourseFlow()}>
            {t('file.open')}
          </button>
        </div>
        <div className="wb-welcome-columns">
          <Samples />
          <Recent />
        </div>
      </div>
    </div>
  );
}
