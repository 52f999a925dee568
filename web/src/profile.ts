// The side plot: Z against the distance along the path, so each pass's
// level shows as a step.  Drawn per pixel column (lowest and highest Z in
// it), so a path of millions of segments plots at once.  With source and
// output together, the source lies behind in grey on the same scale.
import { cssColour, depthColour, lightScheme } from './depth';
import type { PathData } from './protocol';

export type Traced = 'source' | 'output';

interface Trace {
  which: Traced;
  path: PathData;
  along: Float64Array; // distance at the end of each segment
  placed: boolean;     // the distances given, not one segment after another
}

export class Profile {
  private traces: Trace[] = [];
  private levels: number[] = [];
  onPick: (which: Traced, segment: number) => void = () => {};

  constructor(private readonly canvas: HTMLCanvasElement) {
    new ResizeObserver(() => this.draw()).observe(canvas);
    canvas.addEventListener('click', (event) => {
      const front = this.traces[this.traces.length - 1];
      if (!front || front.along.length === 0) return;
      const rect = canvas.getBoundingClientRect();
      const target = ((event.clientX - rect.left - this.pad) / (rect.width - 2 * this.pad - 14)) * this.total();
      // The first segment that reaches the place clicked.
      const along = front.along;
      let lo = 0;
      while (lo < along.length - 1 && along[lo] < target) lo++;
      this.onPick(front.which, lo);
    });
  }

  private readonly pad = 36;
  private units = 'mm';

  // The paths to plot, back to front.
  // A path's `along`, when given, places its segments (the output's passes
  // under the source's own cut).
  set(paths: { which: Traced; path: PathData; along?: Float64Array }[], levels: number[], units = 'mm'): void {
    this.levels = levels;
    this.units = units;
    this.traces = paths.map(({ which, path, along: given }) => {
      if (given) return { which, path, along: given, placed: true };
      const n = path.kinds.length, p = path.points;
      const along = new Float64Array(n);
      let d = 0;
      for (let s = 0; s < n; s++) {
        const dx = p[6 * s + 3] - p[6 * s], dy = p[6 * s + 4] - p[6 * s + 1], dz = p[6 * s + 5] - p[6 * s + 2];
        d += Math.sqrt(dx * dx + dy * dy + dz * dz);
        along[s] = d;
      }
      return { which, path, along, placed: false };
    });
    this.draw();
  }

  // The plotted traces, for the page's tests.
  get plotted(): Traced[] {
    return this.traces.map((t) => t.which);
  }

  private total(): number {
    let total = 0;
    for (const t of this.traces) total = Math.max(total, t.along[t.along.length - 1] || 0);
    return total || 1;
  }

  draw(): void {
    const c = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * ratio)), h = Math.max(1, Math.round(c.clientHeight * ratio));
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    // Drawn on the page's own thread, not queued behind the 3D view's work.
    const g = c.getContext('2d', { willReadFrequently: true })!;
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const cw = c.clientWidth, ch = c.clientHeight;
    const style = getComputedStyle(document.documentElement);
    const light = lightScheme();
    g.clearRect(0, 0, cw, ch);
    g.fillStyle = style.getPropertyValue('--muted').trim() || '#666';
    g.font = '11px system-ui, sans-serif';
    const traces = this.traces.filter((t) => t.path.kinds.length > 0);
    if (traces.length === 0) {
      g.fillText('Depth along the path', 8, 14);
      return;
    }
    let zMin = 0, zMax = 0;
    for (const t of traces) {
      const p = t.path.points;
      for (let i = 2; i < p.length; i += 3) {
        if (p[i] < zMin) zMin = p[i];
        if (p[i] > zMax) zMax = p[i];
      }
    }
    // The cuts fill the plot; travel far above the stock is clipped.
    zMax = Math.min(zMax, Math.max(-zMin * 0.5, 0.5));
    if (zMax - zMin < 1e-6) zMax = zMin + 1;
    const left = this.pad + 6, right = cw - this.pad - 20, top = 8, bottom = ch - 16;
    const total = this.total();
    const y = (z: number) => top + ((bottom - top) * (zMax - Math.min(z, zMax))) / (zMax - zMin);
    // Z 0 and the pass levels.
    g.strokeStyle = style.getPropertyValue('--stock').trim() || '#c8a66a';
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(left, y(0));
    g.lineTo(right, y(0));
    g.stroke();
    g.fillText(`Z 0 ${this.units}`, 2, y(0) + 4);
    g.setLineDash([3, 4]);
    for (const level of this.levels) {
      g.strokeStyle = cssColour(depthColour(level, zMin, light));
      g.beginPath();
      g.moveTo(left, y(level));
      g.lineTo(right, y(level));
      g.stroke();
    }
    g.setLineDash([]);
    // Each level named at the right, where there is room.
    let lastY = -Infinity;
    for (const level of this.levels) {
      const at = y(level);
      if (at - lastY < 11) continue;
      g.fillStyle = style.getPropertyValue('--muted').trim() || '#666';
      g.fillText(`${level} ${this.units}`, right + 3, at + 4);
      lastY = at;
    }
    g.fillText('distance along the path →', right - 150, ch - 3);
    // Each pixel column: the span of Z the path passes through in it.
    const columns = Math.max(1, Math.round(right - left));
    traces.forEach((t, i) => {
      const behind = i < traces.length - 1;
      const p = t.path.points, along = t.along;
      const lo = new Float32Array(columns).fill(Infinity), hi = new Float32Array(columns).fill(-Infinity);
      const placed = t.placed;
      for (let s = 0; s < t.path.kinds.length; s++) {
        // Where the segment starts along: where the one before it ends, or
        // where placed, its end less its length.
        let start = s > 0 ? along[s - 1] : 0;
        if (placed) {
          const dx = p[6 * s + 3] - p[6 * s], dy = p[6 * s + 4] - p[6 * s + 1], dz = p[6 * s + 5] - p[6 * s + 2];
          start = Math.max(0, along[s] - Math.sqrt(dx * dx + dy * dy + dz * dz));
        }
        const c0 = Math.min(columns - 1, Math.floor((start / total) * columns));
        const c1 = Math.min(columns - 1, Math.floor((along[s] / total) * columns));
        const z0 = p[6 * s + 2], z1 = p[6 * s + 5];
        for (let k = c0; k <= c1; k++) {
          const t = c1 === c0 ? 0 : (k - c0) / (c1 - c0);
          const z = z0 + (z1 - z0) * t;
          const zl = Math.min(z, k === c0 ? z0 : z), zh = Math.max(z, k === c0 ? z0 : z);
          if (zl < lo[k]) lo[k] = zl;
          if (zh > hi[k]) hi[k] = zh;
        }
      }
      for (let k = 0; k < columns; k++) {
        if (lo[k] === Infinity) continue;
        g.fillStyle = behind ? 'rgba(128,128,128,0.45)' : lo[k] >= zMax ? 'rgba(128,128,128,0.5)' : cssColour(depthColour(lo[k], zMin, light));
        const y0 = y(hi[k]), y1 = y(lo[k]);
        g.fillRect(left + k, y0, 1, Math.max(1.5, y1 - y0));
      }
    });
  }
}
