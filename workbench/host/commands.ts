// The host's command table as the interface sees it: names, arguments and the
// argument check, with the same error texts as the desktop host.

export type ArgKind = 'string' | 'number' | 'integer' | 'boolean' | 'object' | 'array' | 'any';

export interface ArgSpec {
  name: string;
  kind: ArgKind;
  optional?: boolean;
}

const arg = (name: string, kind: ArgKind, optional = false): ArgSpec => ({ name, kind, optional });

export const COMMANDS: Record<string, ArgSpec[]> = {
  read_text: [arg('path', 'string')],
  write_text: [arg('path', 'string'), arg('contents', 'string')],
  files_exist: [arg('paths', 'array')],
  take_opened_files: [],
  file_info: [arg('path', 'string')],
  recovery_write: [arg('id', 'string'), arg('text', 'string')],
  recovery_remove: [arg('id', 'string')],
  recovery_list: [],
  recovery_discard: [arg('key', 'string')],
  prefs_load: [],
  prefs_save: [arg('prefs', 'any')],
  key_set: [arg('key', 'string')],
  key_status: [],
  key_delete: [],
  ai_post: [arg('url', 'string'), arg('body', 'any'), arg('timeout', 'integer', true)],
  ai_models: [],
  agent_start: [],
  agent_send: [arg('msg', 'any')],
  agent_stop: [],
  set_menu: [arg('lang', 'string'), arg('recent', 'array'), arg('map', 'object', true)],
  // The native facilities, offered as commands of the host's own.
  open_file_dialog: [arg('title', 'string', true), arg('filters', 'array', true)],
  save_file_dialog: [arg('title', 'string', true), arg('default_path', 'string', true), arg('filters', 'array', true)],
  message_dialog: [arg('message', 'string'), arg('title', 'string', true), arg('kind', 'string', true)],
  yes_no_dialog: [arg('message', 'string'), arg('title', 'string', true), arg('kind', 'string', true)],
  open_url: [arg('url', 'string')],
  reveal_file: [arg('path', 'string')],
  set_window_title: [arg('title', 'string')],
  set_theme: [arg('theme', 'string')],
  destroy_window: [],
  intercept_close: [arg('on', 'boolean')],
  frame_document: [arg('html', 'string')],
};

const KIND_TEXT: Record<ArgKind, string> = {
  string: 'a string',
  number: 'a number',
  integer: 'a whole number',
  boolean: 'a boolean',
  object: 'an object',
  array: 'an array',
  any: 'a JSON value',
};

function fits(kind: ArgKind, value: unknown): boolean {
  switch (kind) {
    case 'string':
      return typeof value === 'string';
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'integer':
      return typeof value === 'number' && Number.isInteger(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'object':
      return typeof value === 'object' && value !== null && !Array.isArray(value);
    case 'array':
      return Array.isArray(value);
    case 'any':
      return true;
  }
}

/** The error text for a call the host would refuse, or null when it is acceptable. */
export function checkCall(cmd: string, args: unknown): string | null {
  const specs = Object.hasOwn(COMMANDS, cmd) ? COMMANDS[cmd] : undefined;
  if (!specs) return `unknown command "${cmd}"`;
  if (args === undefined || args === null) args = {};
  if (typeof args !== 'object' || Array.isArray(args)) return `${cmd}: arguments must be an object`;
  const record = args as Record<string, unknown>;
  for (const spec of specs) {
    const present = Object.hasOwn(record, spec.name) && record[spec.name] !== undefined;
    // A JSON null counts as absent only for optional arguments.
    if (!present || (record[spec.name] === null && spec.optional)) {
      if (spec.optional) continue;
      return `${cmd}: missing argument "${spec.name}"`;
    }
    if (spec.kind !== 'any' && !fits(spec.kind, record[spec.name])) {
      return `${cmd}: argument "${spec.name}" must be ${KIND_TEXT[spec.kind]}`;
    }
  }
  return null;
}
