// The editor interface: the workbench frame in the window's web view.
// Puts the theme in the page, renders the frame and runs the start sequence.
import './startMark';
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { startWorkbench } from './shell/startup';
import themeCss from './theme.css?inline';

// Carried as a style element rather than a linked file: it is in effect before the
// first paint, whatever the page's origin does with linked stylesheets.
const style = document.createElement('style');
style.textContent = themeCss;
document.head.appendChild(style);

// Views, dialogs and actions built in other folders plug into the frame from a
// file of their own named register.ts(x), loaded here before the first render.
import.meta.glob(
  [
    './*/register.ts',
    './*/register.tsx',
    '../preview/register.ts',
    '../preview/register.tsx',
    '../agent/register.ts',
    '../agent/register.tsx',
  ],
  { eager: true },
);

performance.mark('mirelto:interface code run');
const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
void startWorkbench().catch((error) => console.error('start failed', error));
