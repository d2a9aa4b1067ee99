// The quick guide: what a course is, seven steps, and the shortcut table.
import type { ReactElement } from 'react';
import { displayShortcut } from '../prefs/i18n';
import { openModal } from '../session/uiStore';
import { useT } from './hooks';
import { Modal } from './Modal';

export const HELP_SHORTCUTS: readonly (readonly [string, string])[] = [
  ['⌘N', 'file.new'],
  ['⌘O', 'file.open'],
  ['⌘S', 'file.save'],
  ['⇧⌘S', 'file.saveAs'],
  ['⌘W', 'tabs.close'],
  ['⌃⇥ / ⌃⇧⇥', 'help.cycleTabs'],
  ['⌘1 … ⌘9', 'help.goToTab'],
  ['⌘Z / ⇧⌘Z', 'help.undoRedo'],
  ['⌫', 'help.delete'],
  ['⌘D', 'insp.duplicate'],
  ['⌘C / ⌘V', 'help.copyPaste'],
  ['⌘A', 'help.selectAll'],
  ['⌘0', 'canvas.fit'],
  ['⇧⌘L', 'canvas.layout'],
  ['⌘M', 'tab.canvas'],
  ['⌘J', 'tab.json'],
  ['⌘P', 'tab.preview'],
  ['⌘,', 'prefs.title'],
  ['⇧⌘A', 'agent.title'],
  ['⌥⌘0', 'sidebar.toggle'],
  ['Esc', 'help.deselect'],
];

const STEPS = ['help.step1', 'help.step2', 'help.step3', 'help.step4', 'help.step5', 'help.step6', 'help.step7'];

export function HelpDialog(): ReactElement {
  const t = useT();
  return (
    <Modal title={t('help.title')} size="wide" onClose={() => openModal(null)}>
      <p>{t('help.lead')}</p>
      <ol>
        {STEPS.map((k) => (
          <li key={k}>{t(k)}</li>
        ))}
      </ol>
      <h3>{t('help.shortcuts')}</h3>
      <table className="wb-help-table">
        <tbody>
          {HELP_SHORTCUTS.map(([keys, key]) => (
            <tr key={key}>
              <td>
                <span className="kbd">{displayShortcut(keys)}</span>
              </td>
              <td>{t(key)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="wb-help-docs">{t('help.docs')}</p>
    </Modal>
  );
}
