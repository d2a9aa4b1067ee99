// The JSON view of the stage: the notice above, the editor below. Lives only
// while the view is on screen; the editor's text and history outlive it per document.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { prefsStore } from '../prefs/prefsStore';
import { languageStore } from '../prefs/i18n';
import { registerFlush, onDocumentClosed } from '../session/documentSet';
import { documentStore } from '../session/documentStore';
import { useDoc } from '../shell/hooks';
import { clearCurrentJsonEditor, setCurrentJsonEditor } from './current';
import { forgetDocument, JsonEditor } from './jsonEditor';
import { interfaceIsDark } from './theme';
import { exposeJsonForTests } from './testHooks';

// A closed tab's editor text and history go with it.
onDocumentClosed((docId) => {
  if (docId) forgetDocument(docId);
});

function JsonView(): ReactElement | null {
  const docId = useDoc((s) => s.docId);
  const hasCourse = useDoc((s) => s.course != null);
  const host = useRef<HTMLDivElement>(null);
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    const parent = host.current;
    if (!parent || !hasCourse) return;
    const editor = new JsonEditor({ parent, docId, dark: interfaceIsDark(prefsStore.getState().theme), onNotice: setNotice });
    const shared = { undo: () => editor.undo(), redo: () => editor.redo() };
    setCurrentJsonEditor(shared);
    exposeJsonForTests(editor);
    const offFlush = registerFlush(() => editor.apply());
    const offStore = documentStore.subscribe((s, prev) => {
      if (s.course !== prev.course || s.style !== prev.style) editor.sync();
    });
    // The theme follows the preference and, under "system", the system's choice.
    const followTheme = () => editor.setDark(interfaceIsDark(prefsStore.getState().theme));
    const offPrefs = prefsStore.subscribe((s, prev) => {
      if (s.theme !== prev.theme) followTheme();
    });
    const offLang = languageStore.subscribe((s, prev) => {
      if (s.lang !== prev.lang) editor.setLanguage(s.lang);
    });
    const media = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
    media?.addEventListener('change', followTheme);
    return () => {
      offFlush();
      offStore();
      offPrefs();
      offLang();
      media?.removeEventListener('change', followTheme);
      editor.destroy();
      clearCurrentJsonEditor(shared);
    };
  }, [docId, hasCourse]);

  if (!hasCourse) return null;
  return (
    <div className="wb-json">
      {notice !== null && (
        <div className="wb-json-notice" role="alert">
          {notice}
        </div>
      )}
      <div className="wb-json-editor" data-json-editor="" ref={host} />
    </div>
  );
}

export default JsonView;
