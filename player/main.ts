// The course player: one self-contained HTML page (built by build.mjs from this folder) that plays a course.
// This entry starts the engine on the page's root; its parts stay reachable by name on `MireltoPlayer`.
import { Ai } from './ai';
import { Confetti } from './confetti';
import { Course, ProgressStore } from './course';
import { ICONS } from './icons';
import { Markdown, MathText } from './markdown';
import { Player, replayPlayer, startPlayer } from './player';
import { StepViews } from './registry';
import { Texts, UI_BASE, UI_EXTRA, UI_TEXTS } from './texts';
import { Sandbox, StepView } from './views';
import { installStyle } from './sheet';

installStyle();
const pageTitle = document.title;
const page = {
  UI_BASE, UI_EXTRA, UI_TEXTS, Texts, ICONS, MathText, Markdown, Course, ProgressStore, Ai, StepView, Sandbox, StepViews, Confetti, Player,
  player: startPlayer(),
  /** Plays another boot text in this page (the editor's preview takes an edited course so, without a new page). */
  replay(bootText: string): void {
    page.player = replayPlayer(page.player, bootText, pageTitle);
  },
};
(globalThis as Record<string, unknown>).MireltoPlayer = page;
