// Help texts of the inspector: the course schema's own descriptions, in English
// whatever the interface language, so the editor and the file format say the same.
import schema from '../../checker/schema/course.schema.json';

type SchemaNode = { description?: string; $ref?: string; properties?: Record<string, SchemaNode>; 'x-enumDescriptions'?: Record<string, string> };

const defs = (schema as unknown as { $defs: Record<string, SchemaNode> }).$defs;
const top = schema as unknown as SchemaNode;

function resolve(node: SchemaNode | undefined): SchemaNode | undefined {
  if (!node?.$ref) return node;
  const name = node.$ref.replace('#/$defs/', '');
  return defs[name];
}

/** The description of a definition, or of one of its properties (the property's own, else its reference's). */
export function help(def: string, prop?: string): string {
  const d = def === '' ? top : defs[def];
  if (!d) return '';
  if (prop === undefined) return d.description ?? '';
  const p = d.properties?.[prop];
  if (!p) return '';
  return p.description ?? resolve(p)?.description ?? '';
}

/** The description of one value of an enumerated property (node types, field types, operators). */
export function enumHelp(def: string, prop: string | undefined, value: string): string {
  const d = defs[def];
  const holder = prop === undefined ? d : d?.properties?.[prop];
  return holder?.['x-enumDescriptions']?.[value] ?? '';
}

/** A node type's description, for the type pill, its paragraph and the palette. */
export const typeHelp = (type: string): string => enumHelp('nodeType', undefined, type);

/** A form field type's description, else the type property's own. */
export const fieldTypeHelp = (type: string): string => enumHelp('formField', 'type', type) || help('formField', 'type');

/** An operator's description. */
export const operatorHelp = (op: string): string => enumHelp('comparison', 'operator', op);
