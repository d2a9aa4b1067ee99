// The class rules of the page style, packed by the build (build.mjs fills this in); empty when run from source.
export const STYLE_RULES: string = '';
export const STYLE_DICTIONARY: string = '';
export const STYLE_SEPARATOR: string = '';
