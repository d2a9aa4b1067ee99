// The workbench's own question dialog (at most one pending) and its three uses.
import { createStore } from 'zustand/vanilla';
import { t } from '../prefs/i18n';

export interface AskChoice {
  id: string;
  label: string;
  primary?: boolean;
  danger?: boolean;
}

export interface AskAnswer {
  choice: string;
  value?: string;
}

export interface AskRequest {
  title: string;
  message: string;
  choices: AskChoice[];
  input?: { value: string; placeholder?: string };
  complete: (answer: AskAnswer) => void;
}

export const askStore = createStore<{ request: AskRequest | null }>(() => ({ request: null }));

/** Shows the question; a question still pending is answered "cancel" first. */
export function ask(request: Omit<AskRequest, 'complete'>): Promise<AskAnswer> {
  const previous = askStore.getState().request;
  if (previous) answerAsk({ choice: 'cancel' });
  return new Promise((resolve) => {
    askStore.setState({ request: { ...request, complete: resolve } });
  });
}

export function answerAsk(answer: AskAnswer): void {
  const request = askStore.getState().request;
  if (!request) return;
  askStore.setState({ request: null });
  request.complete(answer);
}

export type DiscardAnswer = 'cancel' | 'discard' | 'save';

export async function confirmDiscard(name: string): Promise<DiscardAnswer> {
  const { choice } = await ask({
    title: t('unsaved.title'),
    message: t('unsaved.message', { name }),
    choices: [
      { id: 'cancel', label: t('common.cancel') },
      { id: 'discard', label: t('unsaved.discard'), danger: true },
      { id: 'save', label: t('common.save'), primary: true },
    ],
  });
  return choice === 'discard' || choice === 'save' ? choice : 'cancel';
}

export async function confirm(message: string, title?: string, button?: string, dangerous = false): Promise<boolean> {
  const { choice } = await ask({
    title: title ?? t('common.confirm'),
    message,
    choices: [
      { id: 'cancel', label: t('common.cancel') },
      { id: 'ok', label: button ?? t('common.ok'), primary: !dangerous, danger: dangerous },
    ],
  });
  return choice === 'ok';
}

export async function prompt(title: string, message: string, value = '', placeholder?: string): Promise<string | undefined> {
  const answer = await ask({
    title,
    message,
    input: { value, placeholder },
    choices: [
      { id: 'cancel', label: t('common.cancel') },
      { id: 'ok', label: t('common.ok'), primary: true },
    ],
  });
  return answer.choice === 'ok' ? (answer.value ?? '') : undefined;
}
