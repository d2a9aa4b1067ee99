// The common modal frame: dimmed backdrop, a panel with title and ×, a scrolling
// body and an optional row of actions. Escape or a press on the backdrop closes it.
import { useEffect, useRef, type ReactElement, type ReactNode } from 'react';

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

export function Modal({ title, size = 'normal', onClose, actions, children, className, layer = 'modal', role = 'dialog', closeLabel = '×' }: ModalProps): ReactElement {
  const panel = useRef<HTMLDivElement>(null);
  const pressedOutside = useRef(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      // Only the topmost dialog answers Escape.
      const layers = document.querySelectorAll('.wb-backdrop');
      if (layers[layers.length - 1] !== panel.current?.parentElement) return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);
  useEffect(() => {
    const el = panel.current;
    if (el && !el.contains(document.activeElement)) el.focus();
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
          <button type="button" className="wb-btn" aria-label={closeLabel} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="wb-modal-body">{children}</div>
        {actions && <div className="wb-modal-actions">{actions}</div>}
      </div>
    </div>
  );
}
