// The interface texts in Portuguese: one entry per catalogue key.
export const pt: Readonly<Record<string, string>> = {};
