// The interface loads a language's texts when it is chosen; unit tests switch
// languages synchronously, so every catalogue is in place before they run.
import { loadCatalogue, UI_LANGS } from '../workbench/prefs/i18n';

await Promise.all(UI_LANGS.map((lang) => loadCatalogue(lang)));
