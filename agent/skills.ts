// The skills list of the preferences dialog: starts the agent when needed and asks
// it for the skills installed in its skills folder.
import { createStore } from 'zustand/vanilla';
import { getHost } from '../workbench/host/host';
import { connect, request } from './transport';

export interface Skill {
  name: string;
  description?: string;
  dir?: string;
}

export interface SkillsState {
  state: 'idle' | 'loading' | 'ready' | 'unavailable';
  dir: string | null;
  skills: Skill[];
}

export const skillsStore = createStore<SkillsState>(() => ({ state: 'idle', dir: null, skills: [] }));

let loading: Promise<void> | null = null;

/** Loads the list (again); only one load runs at a time. */
export function loadSkills(): Promise<void> {
  if (loading) return loading;
  skillsStore.setState({ state: 'loading' });
  loading = (async () => {
    try {
      await connect();
      const data = await request<{ dir?: unknown; skills?: unknown }>('skills');
      const skills = Array.isArray(data?.skills) ? (data.skills as Skill[]).filter((s) => s && typeof s.name === 'string') : [];
      skillsStore.setState({ state: 'ready', dir: typeof data?.dir === 'string' ? data.dir : null, skills });
    } catch {
      skillsStore.setState({ state: 'unavailable', dir: null, skills: [] });
    } finally {
      loading = null;
    }
  })();
  return loading;
}

/** Shows the skills folder in the file manager; failures are ignored. */
export function revealSkillsFolder(): void {
  const dir = skillsStore.getState().dir;
  if (!dir) return;
  getHost()
    .revealFile(dir)
    .catch(() => {});
}
