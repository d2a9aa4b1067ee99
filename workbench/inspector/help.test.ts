import { describe, expect, it } from 'vitest';
import schema from '../../checker/schema/course.schema.json';
import { enumHelp, fieldTypeHelp, help, operatorHelp, typeHelp } from './help';

const defs = (schema as any).$defs;

describe('help texts from the course schema', () => {
  it('a property takes its own description', () => {
    expect(help('node', 'title')).toBe(defs.node.properties.title.description);
    expect(help('choiceQuestion', 'key')).toBe('Names the question; the option picked is stored as <id>.<key>.');
  });

  it('a reference without its own description takes the referenced definition', () => {
    const prop = defs.formContent.properties.items;
    expect(prop.description).toBeTruthy();
    const bare = Object.entries(defs as Record<string, any>).flatMap(([def, d]) =>
      Object.entries(d.properties ?? {})
        .filter(([, p]: [string, any]) => p.$ref && !p.description)
        .map(([name, p]: [string, any]) => [def, name, p.$ref.replace('#/$defs/', '')]),
    );
    for (const [def, name, target] of bare) expect(help(def, name)).toBe(defs[target].description);
  });

  it('definitions, the course itself and enumerated values', () => {
    expect(help('judgeState')).toBe(defs.judgeState.description);
    expect(help('', 'edges')).toBe((schema as any).properties.edges.description);
    expect(typeHelp('quiz')).toBe(defs.nodeType['x-enumDescriptions'].quiz);
    expect(fieldTypeHelp('check')).toBe(defs.formField.properties.type['x-enumDescriptions'].check);
    expect(fieldTypeHelp('mystery')).toBe(defs.formField.properties.type.description);
    expect(operatorHelp('gte')).toMatch(/greater than or equal/);
    expect(enumHelp('nodeType', undefined, 'nothing')).toBe('');
    expect(help('nothing', 'x')).toBe('');
  });
});
