// The checker in a worker of its own, so a pass over a large course never holds
// the window: it answers each course it is sent with its problems.
import { check } from '../../checker/result';
import { answerCheck, type CheckAnswer } from './checkerMessages';

const scope = self as unknown as DedicatedWorkerGlobalScope;

function reply(message: CheckAnswer): void {
  try {
    scope.postMessage(message);
  } catch (error) {
    // A result that cannot be sent still gets its one answer.
    scope.postMessage({ id: message.id, error: error instanceof Error ? error.message : String(error) });
  }
}

scope.addEventListener('message', (event: MessageEvent) => {
  const answer = answerCheck(event.data, (course) => check(course));
  if (answer) reply(answer);
});
