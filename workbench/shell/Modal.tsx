// The common modal frame: dimmed backdrop, a panel with title and ×, a scrolling
// body and an optional row of actions. Escape or a press on the backdrop closes it.
import { useEffect, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { useT } from './hooks';

export type ModalSize = 'normal' | 'wide' | 'full' | 'small';

interface ModalProps {
  title: string;
  size?: ModalSize;
  onClose: () => void;
  actions?: ReactNode;
  children?: ReactNode;
  className?: string;
  /** The question dialog stacks above the others. */
  layer?: 'modal' | 'ask';
  role?: 'dialog' | 'alertdialog';
  closeLabel?: string;
}

const FOCUSABLE = 'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/**
 * Everything beside the topmost dialog is inert: no focus, click or key reaches what lies behind.
 * `leaving` is a dialog on its way out, no longer counted.
 */
function refreshInert(root: Element | null, leaving?: Element): void {
  if (!root) return;
  const layers = [...root.children].filter((el) => el.classList.contains('wb-backdrop') && el !== leaving);
  const top = layers[layers.length - 1];
  for (const child of root.children) {
    if (child === leaving) continue;
    (child as HTMLElement).inert = top !== undefined && child !== top;
  }
}

export function Modal({ title, size = 'normal', onClose, actions, children, className, layer = 'modal', role = 'dialog', closeLabel }: ModalProps): ReactElement {
  const t = useT();
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const pressedOutside = useRef(false);
  const [bodyScrolls, setBodyScrolls] = useState(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // Only the topmost dialog answers Escape and Tab.
      const layers = document.querySelectorAll('.wb-backdrop');
      if (layers[layers.length - 1] !== panel.current?.parentElement) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        onClose();
      } else if (e.key === 'Tab' && panel.current) {
        // Tab and Shift+Tab go round the dialog's own controls.
        const all = [...panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.getClientRects().length > 0);
        if (all.length === 0) return;
        const first = all[0];
        const last = all[all.length - 1];
        const at = document.activeElement;
        if (e.shiftKey && (at === first || at === panel.current)) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && at === last) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  useEffect(() => {
    const el = panel.current;
    const backdrop = el?.parentElement ?? undefined;
    const root = backdrop?.parentElement ?? null;
    // Where the focus was when the dialog opened; it goes back there when the dialog closes.
    const before = document.activeElement instanceof HTMLElement && !el?.contains(document.activeElement) ? document.activeElement : null;
    if (el && !el.contains(document.activeElement)) el.focus();
    refreshInert(root);
    return () => {
      refreshInert(root, backdrop);
      const lost = !document.activeElement || document.activeElement === document.body || !document.activeElement.isConnected || el?.contains(document.activeElement);
      if (lost && before?.isConnected) before.focus();
    };
  }, []);
  // A body that scrolls takes the focus itself, so that the keyboard can scroll it.
  useEffect(() => {
    const el = body.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => setBodyScrolls(el.scrollHeight > el.clientHeight + 1);
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    for (const child of el.children) observer.observe(child);
    measure();
    return () => observer.disconnect();
  }, []);
  return (
    <div
      className={`wb-backdrop${layer === 'ask' ? ' ask' : ''}`}
      onMouseDown={(e) => {
        pressedOutside.current = e.target === e.currentTarget;
      }}
      onMouseUp={(e) => {
        if (pressedOutside.current && e.target === e.currentTarget) onClose();
        pressedOutside.current = false;
      }}
    >
      <div ref={panel} className={`wb-modal ${size}${className ? ' ' + className : ''}`} role={role} aria-modal="true" aria-label={title} tabIndex={-1}>
        <div className="wb-modal-head">
          <h2>{title}</h2>
          <button type="button" className="wb-btn" aria-label={closeLabel ?? t('common.close')} title={closeLabel ?? t('common.close')} onClick={onClose}>
            <span aria-hidden="true">×</span>
          </button>
        </div>
        <div ref={body} className="wb-modal-body" tabIndex={bodyScrolls ? 0 : undefined}>
          {children}
        </div>
        {actions && <div className="wb-modal-actions">{actions}</div>}
      </div>
    </div>
  );
}
