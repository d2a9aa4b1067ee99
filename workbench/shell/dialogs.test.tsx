// @vitest-environment jsdom
// The question dialog and the modal frame as the author meets them: focus, Enter,
// Escape, the backdrop, and the three uses (unsaved changes, confirm, prompt).
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { applyLanguage } from '../prefs/i18n';
import { askStore, confirm, confirmDiscard, prompt } from '../session/ask';
import { openModal, uiStore } from '../session/uiStore';
import { App } from './App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;

beforeEach(() => {
  applyLanguage('en');
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(<App />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  askStore.setState({ request: null });
  uiStore.setState({ modal: null });
  applyLanguage('pt');
});

const dialog = () => document.querySelector('[role="alertdialog"]') as HTMLElement | null;
const button = (label: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement;
const key = (target: Element, k: string) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  });

describe('the unsaved-changes question', () => {
  it('shows the name, offers Cancel, Discard and Save in that order, focuses Save', async () => {
    let answer!: Promise<string>;
    act(() => {
      answer = confirmDiscard('a.mgf');
    });
    expect(dialog()!.getAttribute('aria-label')).toBe('Unsaved changes');
    expect(dialog()!.textContent).toContain('“a.mgf” has changes that were not saved.');
    const labels = [...dialog()!.querySelectorAll('[data-choice]')].map((b) => b.textContent);
    expect(labels).toEqual(['Cancel', 'Discard', 'Save']);
    expect(document.activeElement).toBe(button('Save'));
    act(() => button('Discard').click());
    expect(await answer).toBe('discard');
    expect(dialog()).toBeNull();
  });

  it('answers the default choice on Enter when the dialog itself has the focus, and the focused button otherwise', async () => {
    let answer!: Promise<string>;
    act(() => {
      answer = confirmDiscard('a.mgf');
    });
    act(() => dialog()!.focus());
    key(dialog()!, 'Enter');
    expect(await answer).toBe('save');
    act(() => {
      answer = confirmDiscard('a.mgf');
    });
    act(() => button('Discard').focus());
    key(button('Discard'), 'Enter');
    expect(dialog()).not.toBeNull();
    act(() => button('Discard').click());
    expect(await answer).toBe('discard');
  });

  it('answers cancel on Escape', async () => {
    let answer!: Promise<string>;
    act(() => {
      answer = confirmDiscard('b.mgf');
    });
    key(document.activeElement!, 'Escape');
    expect(await answer).toBe('cancel');
  });
});

describe('confirm and prompt', () => {
  it('confirm is true only for its button, styled as danger when dangerous', async () => {
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirm('Remove it?', 'Remove language', 'Remove language', true);
    });
    const ok = dialog()!.querySelector('[data-choice="ok"]') as HTMLButtonElement;
    expect(ok.className).toContain('danger');
    act(() => ok.click());
    expect(await answer).toBe(true);
    act(() => {
      answer = confirm('Again?');
    });
    act(() => button('Cancel').click());
    expect(await answer).toBe(false);
  });

  it('prompt focuses its pre-filled input, and Enter answers with the typed text', async () => {
    let answer!: Promise<string | undefined>;
    act(() => {
      answer = prompt('Rename', 'New code for pt:', 'pt-BR', 'code');
    });
    const input = dialog()!.querySelector('input') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe('pt-BR');
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, 'pt-PT');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    key(input, 'Enter');
    expect(await answer).toBe('pt-PT');
  });

  it('prompt answers nothing on Escape', async () => {
    let answer!: Promise<string | undefined>;
    act(() => {
      answer = prompt('Rename', 'x', 'y');
    });
    key(dialog()!.querySelector('input')!, 'Escape');
    expect(await answer).toBeUndefined();
  });
});

describe('the modal frame', () => {
  it('closes on Escape and on a press on the backdrop, not on a press inside', () => {
    act(() => openModal('help'));
    const panel = document.querySelector('[role="dialog"]') as HTMLElement;
    expect(panel.getAttribute('aria-label')).toBe('Quick guide');
    const backdrop = panel.parentElement!;
    act(() => {
      panel.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      panel.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    });
    expect(uiStore.getState().modal).toBe('help');
    act(() => {
      backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      backdrop.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    });
    expect(uiStore.getState().modal).toBeNull();
    act(() => openModal('help'));
    key(document.activeElement ?? document.body, 'Escape');
    expect(uiStore.getState().modal).toBeNull();
  });

  it('lets the question stack above an open dialog, and Escape closes only the question', async () => {
    act(() => openModal('help'));
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirm('Sure?');
    });
    key(document.activeElement!, 'Escape');
    expect(await answer).toBe(false);
    expect(uiStore.getState().modal).toBe('help');
  });
});
