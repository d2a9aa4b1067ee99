// Turns host failures into interface text: keyed errors from the catalogue,
// the host's fixed messages through one table, anything else as it stands.
import { hostErrorText } from '../host/types';
import { t, type TextParams } from '../prefs/i18n';

/** An error that carries a catalogue key and its parameters. */
export class KeyedError extends Error {
  readonly key: string;
  readonly params: Record<string, string | number>;
  constructor(key: string, params: Record<string, string | number> = {}) {
    super(key);
    this.name = 'KeyedError';
    this.key = key;
    this.params = params;
  }
}

const OS_ERRORS: Record<number, string> = {
  1: 'err.denied',
  13: 'err.denied',
  2: 'err.notFound',
  20: 'err.notFound',
  21: 'err.isDir',
  28: 'err.diskFull',
  30: 'err.readOnly',
  // 63 is the number on macOS; this platform's host reports 36 for the same failure.
  36: 'err.nameTooLong',
  63: 'err.nameTooLong',
  // EILSEQ: the host's answer for a name on disk that is not UTF-8.
  84: 'err.badName',
};

/** The host message mapped through the table, or the message unchanged. */
export function mapHostMessage(message: string): string {
  const utf8 = /^([\s\S]*): stream did not contain valid UTF-8$/.exec(message);
  if (utf8) return t('err.notText', { path: utf8[1] });
  const os = /^([\s\S]*): ([^:]*) \(os error (\d+)\)$/.exec(message);
  if (os) {
    const [, path, detail, n] = os;
    const key = OS_ERRORS[Number(n)] ?? 'err.io';
    return t(key, { path, detail });
  }
  if (message.startsWith('no OpenRouter key')) return t('err.noKey');
  const refused = /^refused: ([\s\S]*) is not an OpenRouter address$/.exec(message);
  if (refused) return t('err.notOpenRouter', { url: refused[1] });
  if (message === 'unreadable answer') return t('err.unreadable');
  const http = /^request failed \((\d+)\)$/.exec(message);
  if (http) return t('err.http', { status: http[1] });
  if (message === 'empty key') return t('err.emptyKey');
  return message;
}

export function hostErrorMessage(error: unknown): string {
  if (error instanceof KeyedError) {
    const params: Record<string, string | number> = { ...error.params };
    if (params.error !== undefined) params.error = mapHostMessage(String(params.error));
    return t(error.key, params as TextParams);
  }
  return mapHostMessage(hostErrorText(error));
}
