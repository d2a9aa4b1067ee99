// The editor interface: the workbench frame in the window's web view.
// Starts the stores' start sequence and renders the frame.
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { startWorkbench } from './shell/startup';
import './theme.css';

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
void startWorkbench().catch((error) => console.error('start failed', error));
