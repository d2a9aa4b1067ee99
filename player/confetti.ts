// Celebration bursts; none at all for students who prefer reduced motion.
const PIECE_LIFETIME_MS = 1800;
const COLOURS = ['--mirelto-player-accent', '--mirelto-player-muted', '--mirelto-player-placeholder', '--mirelto-player-line-strong'];

export class Confetti {
  layer: HTMLElement | null = null;
  private timers = new Set<ReturnType<typeof setTimeout>>();

  mount(doc: Document = document): void {
    if (this.layer) return;
    this.layer = doc.createElement('div');
    this.layer.className = 'mirelto-player-confetti';
    this.layer.setAttribute('aria-hidden', 'true');
    doc.body.appendChild(this.layer);
  }

  static reducedMotion(): boolean {
    try {
      return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    } catch {
      return false;
    }
  }

  burst(x: number, y: number, count: number): void {
    if (!this.layer || Confetti.reducedMotion()) return;
    const doc = this.layer.ownerDocument;
    const pieces: HTMLElement[] = [];
    const fragment = doc.createDocumentFragment();
    for (let i = 0; i < count; i++) {
      const theta = Math.random() * 2 * Math.PI;
      const d = 90 + 240 * Math.random();
      const piece = doc.createElement('i');
      piece.style.cssText =
        'left:' + x + 'px;top:' + y + 'px;--mirelto-player-dx:' + (Math.cos(theta) * d).toFixed(1) + 'px;--mirelto-player-dy:' +
        (Math.sin(theta) * d - 140).toFixed(1) + 'px;--mirelto-player-spin:' + (Math.random() * 900 - 450).toFixed(0) + 'deg;background:var(' +
        COLOURS[Math.floor(Math.random() * COLOURS.length)] + ');animation-delay:' + (Math.random() * 90).toFixed(0) + 'ms';
      pieces.push(piece);
      fragment.appendChild(piece);
    }
    this.layer.appendChild(fragment);
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      for (const p of pieces) p.remove();
    }, PIECE_LIFETIME_MS);
    this.timers.add(timer);
  }

  destroy(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.layer?.remove();
    this.layer = null;
  }
}
