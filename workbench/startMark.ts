// Imported first by main.tsx, so it runs before any other interface code: the
// start of the page's script on the start-up timeline (make bench).
performance.mark('mirelto:first script run');
