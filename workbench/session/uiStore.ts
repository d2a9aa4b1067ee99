// Which dialog and which panels are open; not kept between runs.
import { createStore } from 'zustand/vanilla';

export type ModalName = 'prefs' | 'help' | 'languages' | 'probe';

export interface UiState {
  modal: ModalName | null;
  probeNode: string | null;
  bottom: 'problems' | null;
  agent: boolean;
  inspector: boolean;
  previewSide: boolean;
}

export const initialUiState = (): UiState => ({
  modal: null,
  probeNode: null,
  bottom: null,
  agent: false,
  inspector: false,
  previewSide: true,
});

export const uiStore = createStore<UiState>(() => initialUiState());

export function openModal(modal: ModalName | null, probeNode: string | null = null): void {
  uiStore.setState(modal === 'probe' ? { modal, probeNode } : { modal });
}
