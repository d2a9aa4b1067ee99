// The interface loads a language's texts when it is chosen and the checker when a
// course opens; unit tests switch languages and read problems synchronously, so
// every catalogue and the checker are in place before they run.
import { loadCatalogue, UI_LANGS } from '../workbench/prefs/i18n';
import { loadChecker } from '../workbench/session/diagnostics';

await Promise.all([...UI_LANGS.map((lang) => loadCatalogue(lang)), loadChecker()]);
