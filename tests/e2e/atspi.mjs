// Reads what a window shows through the accessibility tree (AT-SPI), as a
// screen reader gets it, which is what the window draws rather than the model
// behind it. The walk is build/host/atspi_tree's (one process, fast enough to poll).
import { execFile } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const tool = join(resolve(dirname(fileURLToPath(import.meta.url)), '../..'), 'build/host/atspi_tree');

/** Every accessible of the application, depth first: {depth, role, name, states}; null while it is not there. */
export function tree(appName) {
  return new Promise((resolveTree, reject) => {
    execFile(tool, [appName], { encoding: 'utf8', timeout: 30000, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      if (error && error.code === 3) resolveTree(null);
      else if (error) reject(new Error(`atspi_tree: ${stderr || error.message}`));
      else resolveTree(stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line)));
    });
  });
}

/** The labels of the window's menu bar, left to right; null while there is none. */
export async function menuBarLabels(appName) {
  const all = await tree(appName);
  const at = all?.findIndex((n) => n.role === 'menu bar') ?? -1;
  if (at < 0) return null;
  const depth = all[at].depth;
  const labels = [];
  for (let i = at + 1; i < all.length && all[i].depth > depth; i++) {
    if (all[i].depth === depth + 1) labels.push(all[i].name);
  }
  return labels;
}

/** Every menu item the window holds now (open menus included): {name, role, states}. */
export async function menuItems(appName) {
  return ((await tree(appName)) ?? []).filter((n) => /menu item/.test(n.role));
}
