// The course checker: a pure function from any JSON value to its problems (rules
// pass, schema pass, merged), with report lines and their display in the interface.

export type { CheckResult, Level, Params, Problem } from './problem';
export { check, merge, resultOf, spotOf } from './result';
export { rulesPass } from './rules';
export {
  filterErrors,
  mapError,
  mapPlace,
  schemaPass,
  validatorErrors,
  type SchemaValidator,
  type ValidatorError,
} from './schemaPass';
export {
  displayMessage,
  displayPlace,
  navigationTarget,
  reportLines,
  reportText,
  type Lookup,
  type NavigationTarget,
} from './report';
export { AJV_MESSAGES, RULE_MESSAGES, RULE_WORDS, englishTemplate, type RuleId } from './messages';
export { fillTemplate, render, renderNames, typeName } from './notation';
