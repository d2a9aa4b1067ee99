// The course rules the player shares with the editor, taken from course/ when the player is built.
export { holds } from '../course/conditions';
export { resolvePlaceholders, resolveState, storageText } from '../course/placeholders';
export { pickText } from '../course/model';
export { firstNodeId, nextNodeId, writeNodeKeys } from '../course/progress';
export { handJudgementKeys, spreadWeights } from '../course/judgement';
