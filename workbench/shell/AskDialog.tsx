// The question dialog over everything: message, optional one-line input, one button per choice.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { answerAsk, type AskRequest } from '../session/ask';
import { useAsk } from './hooks';
import { Modal } from './Modal';

function AskPanel({ request }: { request: AskRequest }): ReactElement {
  const [value, setValue] = useState(request.input?.value ?? '');
  const input = useRef<HTMLInputElement>(null);
  const last = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (request.input) {
      input.current?.focus();
      input.current?.select();
    } else {
      last.current?.focus();
    }
  }, [request]);
  const answer = (choice: string) => answerAsk(request.input ? { choice, value } : { choice });
  const enterChoice = (request.choices.find((c) => c.primary) ?? request.choices[request.choices.length - 1])?.id ?? 'cancel';
  // Enter with the focus on the dialog itself (after a click on its text) takes the
  // default choice, as a native question does; on a button, the button answers.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' || e.defaultPrevented) return;
      const active = document.activeElement;
      if (active && active !== document.body && active.getAttribute('role') !== 'alertdialog') return;
      e.preventDefault();
      answerAsk(request.input ? { choice: enterChoice, value } : { choice: enterChoice });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [request, enterChoice, value]);
  return (
    <Modal
      title={request.title}
      size="small"
      layer="ask"
      role="alertdialog"
      onClose={() => answer('cancel')}
      actions={request.choices.map((c, i) => (
        <button
          key={c.id}
          ref={i === request.choices.length - 1 ? last : undefined}
          type="button"
          data-choice={c.id}
          className={`btn${c.primary ? ' primary' : ''}${c.danger ? ' danger' : ''}`}
          onClick={() => answer(c.id)}
        >
          {c.label}
        </button>
      ))}
    >
      <p className="wb-ask-message">{request.message}</p>
      {request.input && (
        <input
          ref={input}
          className="wb-ask-input"
          value={value}
          placeholder={request.input.placeholder}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              answer(enterChoice);
            }
          }}
        />
      )}
    </Modal>
  );
}

const keys = new WeakMap<AskRequest, number>();
let nextKey = 0;
function keyOf(request: AskRequest): number {
  let k = keys.get(request);
  if (k === undefined) {
    k = ++nextKey;
    keys.set(request, k);
  }
  return k;
}

export function AskDialog(): ReactElement | null {
  const request = useAsk();
  return request ? <AskPanel key={keyOf(request)} request={request} /> : null;
}
