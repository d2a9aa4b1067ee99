// The "Skills" part of the preferences dialog's agent group: loaded when shown and
// on Reload; the folder button is offered inside the desktop app only.
import { useEffect, type ReactElement } from 'react';
import { useStore } from 'zustand';
import { getHost } from '../workbench/host/host';
import { useT } from '../workbench/shell/hooks';
import { loadSkills, revealSkillsFolder, skillsStore } from './skills';
import { installPanelStyle } from './style';

installPanelStyle();

export function SkillsList(): ReactElement {
  const t = useT();
  const { state, skills } = useStore(skillsStore);
  useEffect(() => {
    void loadSkills();
  }, []);
  const native = getHost().kind === 'native';
  return (
    <div className="ag-skills" data-skills={state}>
      {state === 'loading' || state === 'idle' ? (
        <div className="muted">{t('prefs.skillsLoading')}</div>
      ) : state === 'unavailable' ? (
        <div className="muted">{t('prefs.skillsUnavailable')}</div>
      ) : skills.length === 0 ? (
        <div className="muted">{t('prefs.skillsNone')}</div>
      ) : (
        <ul className="ag-skill-list">
          {skills.map((s) => (
            <li key={s.name}>
              <span className="mono">{s.name}</span>
              {s.description && <small className="muted"> — {s.description}</small>}
            </li>
          ))}
        </ul>
      )}
      <div className="ag-skill-actions">
        <button className="btn" type="button" onClick={() => void loadSkills()}>
          {t('prefs.skillsReload')}
        </button>
        {native && (
          <button className="btn" type="button" disabled={state !== 'ready'} onClick={revealSkillsFolder}>
            {t('prefs.skillsReveal')}
          </button>
        )}
      </div>
    </div>
  );
}
