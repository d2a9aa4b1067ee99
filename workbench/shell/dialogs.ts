// Dialogs and panels that other parts of the workbench provide (preferences,
// languages, probe, agent) register their views here.
import type { ComponentType } from 'react';
import { createStore } from 'zustand/vanilla';

export type PluggableView = 'prefs' | 'languages' | 'probe' | 'agent';

export const dialogViews = createStore<Partial<Record<PluggableView, ComponentType<Record<string, never>>>>>(() => ({}));

export function registerDialogView(name: PluggableView, view: ComponentType<Record<string, never>>): void {
  dialogViews.setState({ [name]: view });
}
