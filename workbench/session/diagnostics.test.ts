// The session's check: a frozen course is checked once however often it is asked
// about; anything that could still change is checked every time.
import { describe, expect, it } from 'vitest';
import { runCheck } from './diagnostics';

const course = (title: string) => ({
  info: { 'source-language': 'en', 'other-languages': [], title: [{ lang: 'en', text: title }], start: 'sm1' },
  nodes: [{ id: 'sm1', type: 'static-md', title: [{ lang: 'en', text: 'One' }], content: { item: [{ lang: 'en', text: 'Hi' }] } }],
  edges: [{ from: 'sm1', to: 'sm9' }],
});

const deepFreeze = <T>(value: T): T => {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
};

describe('runCheck', () => {
  it('answers a frozen course it has just checked with the same result', () => {
    const a = deepFreeze(course('A'));
    const first = runCheck(a);
    expect(first.errors).toBeGreaterThan(0);
    expect(runCheck(a)).toBe(first);
    const b = deepFreeze(course('B'));
    expect(runCheck(b)).not.toBe(first);
  });

  it('checks a course that can still change every time, and sees the change', () => {
    const open = course('A');
    const before = runCheck(open);
    expect(before.issues.some((p) => JSON.stringify(p).includes('sm9'))).toBe(true);
    open.edges = [];
    const after = runCheck(open);
    expect(after).not.toBe(before);
    expect(after.issues.some((p) => JSON.stringify(p).includes('sm9'))).toBe(false);
  });
});
