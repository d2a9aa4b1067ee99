// The field controls every inspector editor shares: labelled field with help mark,
// pattern and number inputs, growing text area, row tools and collapsible sections.
import { useLayoutEffect, useRef, useState, type ReactElement, type ReactNode, type Ref, type TextareaHTMLAttributes } from 'react';
import { t } from '../prefs/i18n';

export function HelpMark({ text }: { text: string }): ReactElement | null {
  if (!text) return null;
  return (
    <span className="insp-help" tabIndex={0} role="note" title={text} aria-label={text}>
      ?
    </span>
  );
}

export interface FieldProps {
  label: ReactNode;
  help?: string;
  hint?: ReactNode;
  error?: ReactNode;
  tools?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A label row (text, help mark, tools), the control, then an optional hint and error line. */
export function Field({ label, help, hint, error, tools, className, children }: FieldProps): ReactElement {
  return (
    <div className={`insp-field${className ? ' ' + className : ''}`}>
      <div className="insp-label-row">
        <span className="insp-label">{label}</span>
        {help ? <HelpMark text={help} /> : null}
        {tools ? <span className="insp-tools">{tools}</span> : null}
      </div>
      {children}
      {hint ? <div className="insp-hint">{hint}</div> : null}
      {error ? <div className="insp-error">{error}</div> : null}
    </div>
  );
}

/** Text shown while a control has the focus; the stored value again once it loses it. */
function useFocusedText(stored: string): [string, (text: string | null) => void, boolean] {
  const [own, setOwn] = useState<string | null>(null);
  return [own ?? stored, setOwn, own !== null];
}

export interface PatternInputProps {
  value: string;
  pattern: RegExp;
  onChange: (text: string) => void;
  placeholder?: string;
  label?: string;
  className?: string;
  disabled?: boolean;
}

/** Writes every keystroke, valid or not; shows the invalid style when non-empty and not matching. */
export function PatternInput({ value, pattern, onChange, placeholder, label, className, disabled }: PatternInputProps): ReactElement {
  const [text, setOwn] = useFocusedText(value);
  const invalid = text !== '' && !pattern.test(text);
  return (
    <input
      type="text"
      className={`insp-input${invalid ? ' invalid' : ''}${className ? ' ' + className : ''}`}
      value={text}
      placeholder={placeholder}
      aria-label={label}
      aria-invalid={invalid}
      spellCheck={false}
      disabled={disabled}
      onFocus={() => setOwn(value)}
      onBlur={() => setOwn(null)}
      onChange={(e) => {
        setOwn(e.target.value);
        onChange(e.target.value);
      }}
    />
  );
}

export interface NumberInputProps {
  value: unknown;
  onChange: (value: number | null) => void;
  min?: number;
  max?: number;
  step?: number | 'any';
  placeholder?: string;
  label?: string;
  className?: string;
  disabled?: boolean;
}

/** Empty means absent (null); text that is not a number is ignored; otherwise the number. */
export function NumberInput({ value, onChange, min, max, step = 1, placeholder, label, className, disabled }: NumberInputProps): ReactElement {
  const stored = typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
  const [text, setOwn] = useFocusedText(stored);
  return (
    <input
      type="number"
      className={`insp-input insp-number${className ? ' ' + className : ''}`}
      value={text}
      min={min}
      max={max}
      step={step}
      placeholder={placeholder}
      aria-label={label}
      disabled={disabled}
      onFocus={() => setOwn(stored)}
      onBlur={() => setOwn(null)}
      onChange={(e) => {
        setOwn(e.target.value);
        const raw = e.target.value.trim();
        if (raw === '') {
          // A number input reports "" for half-typed text too; only a truly empty box means absent.
          if (e.target.validity.badInput) return;
          onChange(null);
          return;
        }
        const n = Number(raw);
        if (Number.isFinite(n)) onChange(n);
      }}
    />
  );
}

export interface GrowingTextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'onChange' | 'value'> {
  value: string;
  onChange: (text: string, el: HTMLTextAreaElement) => void;
  minRows?: number;
  areaRef?: Ref<HTMLTextAreaElement>;
}

const MAX_AREA_HEIGHT = 600;

/** At least the given rows; grows with its content up to 600 high. */
export function GrowingTextArea({ value, onChange, minRows = 4, areaRef, className, ...rest }: GrowingTextAreaProps): ReactElement {
  const own = useRef<HTMLTextAreaElement | null>(null);
  useLayoutEffect(() => {
    const el = own.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(MAX_AREA_HEIGHT, el.scrollHeight + 2)}px`;
  }, [value]);
  return (
    <textarea
      {...rest}
      ref={(el) => {
        own.current = el;
        if (typeof areaRef === 'function') areaRef(el);
        else if (areaRef) (areaRef as { current: HTMLTextAreaElement | null }).current = el;
      }}
      className={`insp-area${className ? ' ' + className : ''}`}
      rows={minRows}
      value={value}
      onChange={(e) => onChange(e.target.value, e.target)}
    />
  );
}

export interface RowToolsProps {
  index: number;
  count: number;
  onMove?: (from: number, to: number) => void;
  onRemove?: () => void;
  /** Removal allowed (the button is shown only then). */
  removable?: boolean;
}

/** ↑ (disabled on the first row), ↓ (disabled on the last), and × when removal is allowed. */
export function RowTools({ index, count, onMove, onRemove, removable }: RowToolsProps): ReactElement {
  return (
    <span className="insp-rowtools">
      {onMove && (
        <>
          <button type="button" className="insp-tool" title={t('common.up')} aria-label={t('common.up')} disabled={index === 0} onClick={() => onMove(index, index - 1)}>
            ↑
          </button>
          <button type="button" className="insp-tool" title={t('common.down')} aria-label={t('common.down')} disabled={index >= count - 1} onClick={() => onMove(index, index + 1)}>
            ↓
          </button>
        </>
      )}
      {removable && onRemove && (
        <button type="button" className="insp-tool danger" title={t('insp.remove')} aria-label={t('insp.remove')} onClick={onRemove}>
          ×
        </button>
      )}
    </span>
  );
}

export interface SectionProps {
  title: ReactNode;
  tools?: ReactNode;
  help?: string;
  defaultOpen?: boolean;
  className?: string;
  children?: ReactNode;
  label?: string;
}

/** A header with ▾ / ▸, the title and the section's tools; open unless stated otherwise. */
export function Section({ title, tools, help, defaultOpen = true, className, children, label }: SectionProps): ReactElement {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <section className={`insp-section${open ? ' open' : ''}${className ? ' ' + className : ''}`} aria-label={label}>
      <div className="insp-section-head">
        <button type="button" className="insp-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          <span className="insp-caret">{open ? '▾' : '▸'}</span>
          <span className="insp-section-title">{title}</span>
        </button>
        {help ? <HelpMark text={help} /> : null}
        {tools ? <span className="insp-tools">{tools}</span> : null}
      </div>
      {open && <div className="insp-section-body">{children}</div>}
    </section>
  );
}

/** A button that adds an element: "+ " in front of its text. */
export function AddButton({ label, onClick, disabled }: { label: string; onClick: () => void; disabled?: boolean }): ReactElement {
  return (
    <button type="button" className="insp-add" onClick={onClick} disabled={disabled}>
      {'+ ' + label}
    </button>
  );
}
