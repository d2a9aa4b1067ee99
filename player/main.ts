// The course player: one self-contained HTML page (built by build.mjs from this folder) that plays a course.
// This entry starts the engine on the page's root; its parts stay reachable by name on `MireltoPlayer`.
import { Ai } from './ai';
import { Confetti } from './confetti';
import { Course, ProgressStore } from './course';
import { ICONS } from './icons';
import { Markdown, MathText } from './markdown';
import { Player, startPlayer } from './player';
import { StepViews } from './registry';
import { Texts, UI_BASE, UI_EXTRA, UI_TEXTS } from './texts';
import { Sandbox, StepView } from './views';
import { installStyle } from './sheet';

installStyle();
(globalThis as Record<string, unknown>).MireltoPlayer = {
  UI_BASE, UI_EXTRA, UI_TEXTS, Texts, ICONS, MathText, Markdown, Course, ProgressStore, Ai, StepView, Sandbox, StepViews, Confetti, Player,
  player: startPlayer(),
};
