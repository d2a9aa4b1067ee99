// Short messages about the session shown in the bar above the stage (for example
// that unsaved work cannot be kept for recovery); each stays until dismissed.
import { createStore } from 'zustand/vanilla';

export type NoticeKind = 'info' | 'warning' | 'error';

export interface Notice {
  id: number;
  text: string;
  kind: NoticeKind;
}

export const noticeStore = createStore<{ notices: Notice[] }>(() => ({ notices: [] }));

let counter = 0;

/** Shows a notice; the same text already showing is not repeated. */
export function notify(text: string, kind: NoticeKind = 'info'): number {
  const same = noticeStore.getState().notices.find((n) => n.text === text);
  if (same) return same.id;
  counter += 1;
  const notice = { id: counter, text, kind };
  noticeStore.setState((s) => ({ notices: s.notices.concat([notice]) }));
  return notice.id;
}

export function dismissNotice(id: number): void {
  noticeStore.setState((s) => ({ notices: s.notices.filter((n) => n.id !== id) }));
}
