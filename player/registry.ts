// Node type → step view and icon.
import { BoolView, FormView, JudgeView, QuizView } from './activities';
import { icon } from './icons';
import { DynamicView, HtmlView, ReadingView, StepView, type ViewRecord } from './views';

type ViewClass = new (record: ViewRecord) => StepView;

export const StepViews = {
  registry: {
    'static-md': { view: ReadingView, icon: 'file' },
    'static-html': { view: HtmlView, icon: 'code' },
    'dynamic-md': { view: DynamicView, icon: 'wand' },
    'dynamic-html': { view: DynamicView, icon: 'frame' },
    quiz: { view: QuizView, icon: 'help' },
    form: { view: FormView, icon: 'list' },
    bool: { view: BoolView, icon: 'toggle' },
    choice: { view: JudgeView, icon: 'sparkles' },
    score: { view: JudgeView, icon: 'sparkles' },
    noul: { view: JudgeView, icon: 'sparkles' },
  } as Record<string, { view: ViewClass; icon: string }>,

  create(record: ViewRecord): StepView {
    return new (entryFor(record.step.type)?.view ?? ReadingView)(record);
  },

  iconFor(type: string): string {
    return icon(entryFor(type)?.icon ?? 'file');
  },
};

function entryFor(type: string): { view: ViewClass; icon: string } | undefined {
  return Object.hasOwn(StepViews.registry, type) ? StepViews.registry[type] : undefined;
}
