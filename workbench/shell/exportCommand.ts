// The "export-player" command: the course on screen, unsaved changes included,
// written as a standalone player file where the author chooses.
import { getHost } from '../host/host';
import { t } from '../prefs/i18n';
import { documentStore } from '../session/documentStore';
import { registerAction } from './actions';

export async function exportCurrentCourse(): Promise<void> {
  const { course, path } = documentStore.getState();
  if (course == null) return;
  // The player template is large: it is loaded the first time it is needed.
  const [{ exportPlayer }, { PLAYER_TEMPLATE }] = await Promise.all([
    import('../../preview/export'),
    import('../../player/generated/template'),
  ]);
  await exportPlayer({ course, path, host: getHost(), template: PLAYER_TEMPLATE, text: (key) => t(key) });
}

export function installExportCommand(): () => void {
  return registerAction('export-player', exportCurrentCourse);
}
