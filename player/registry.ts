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
    const entry = Object.prototype.hasOwnProperty.call(StepViews.registry, record.step.type) ? StepViews.registry[record.step.type] : null;
    return new (entry ? entry.view : ReadingView)(record);
  },

  iconFor(type: string): string {
    const entry = Object.prototype.hasOwnProperty.call(StepViews.registry, type) ? StepViews.registry[type] : null;
    return icon(entry ? entry.icon : 'file');
  },
};
