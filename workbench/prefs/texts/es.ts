// The interface texts in Spanish: one entry per catalogue key.
export const es: Readonly<Record<string, string>> = {};
