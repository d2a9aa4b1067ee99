import { describe, expect, it } from 'vitest';
import { pendingIdValid } from './NodeHeader';

describe('pending id', () => {
  const ids = ['q1', 'q2', 's3', 'sm1'];
  it.each([
    ['q07', 'quiz', true],
    ['q5', 'quiz', true],
    ['q2', 'quiz', false],
    ['s3', 'quiz', false],
    ['q', 'quiz', false],
    ['sm9', 'static-md', true],
    ['s9', 'static-md', false],
    ['q1', 'quiz', true],
    ['x1', 'mystery', false],
  ])('%s for a %s node q1 is valid: %s', (pending, type, ok) => {
    expect(pendingIdValid(pending, type, 'q1', ids)).toBe(ok);
  });
});
