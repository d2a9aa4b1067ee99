// Preferences (the stored record, its store and theme) and the interface text
// catalogue in Portuguese, English and Spanish with its lookup.
export * from './i18n';
export * from './prefsStore';
export * from './theme';
