// What the preview hands to the graphics card for one program: its feed
// moves with a colour per end, its rapids, and which segment of the path
// each drawn one is.  Built in the worker, off the page's thread.
import { depthColour } from './depth';
import type { PathData } from './protocol';

export interface DrawBuffers {
  feedPos: Float32Array;
  feedCol: Float32Array;
  rapidPos: Float32Array;
  feedSegments: Uint32Array;
  rapidSegments: Uint32Array;
}

// The lowest Z (0 at most) of the programs drawn together.
export function deepestOf(paths: (PathData | null)[]): number {
  let deepest = 0;
  for (const p of paths) {
    if (!p) continue;
    const pts = p.points;
    for (let i = 2; i < pts.length; i += 3) if (pts[i] < deepest) deepest = pts[i];
  }
  return deepest;
}

export function drawBuffers(path: PathData, deepest: number, light: boolean): DrawBuffers {
  const kinds = path.kinds, pts = path.points, n = kinds.length;
  let feedCount = 0;
  for (let s = 0; s < n; s++) feedCount += kinds[s];
  const rapidCount = n - feedCount;
  const feedPos = new Float32Array(feedCount * 6), feedCol = new Float32Array(feedCount * 6);
  const rapidPos = new Float32Array(rapidCount * 6);
  const feedSegments = new Uint32Array(feedCount), rapidSegments = new Uint32Array(rapidCount);
  // The colour ramp in steps of 1/1024 of the depth; the stock top and
  // above in the last entry.
  const steps = 1024;
  const ramp = new Float32Array(3 * (steps + 2));
  for (let k = 0; k <= steps + 1; k++) {
    const c = depthColour(k > steps ? 0 : Math.min(-1e-6, (deepest * k) / steps), deepest, light);
    ramp[3 * k] = c.r;
    ramp[3 * k + 1] = c.g;
    ramp[3 * k + 2] = c.b;
  }
  const scale = deepest < 0 ? steps / deepest : 0;
  let f = 0, r = 0;
  for (let s = 0; s < n; s++) {
    const at = 6 * s;
    if (kinds[s] === 1) {
      const to = 6 * f;
      feedPos.set(pts.subarray(at, at + 6), to);
      const k0 = pts[at + 2] >= 0 ? steps + 1 : Math.min(steps, Math.round(pts[at + 2] * scale));
      const k1 = pts[at + 5] >= 0 ? steps + 1 : Math.min(steps, Math.round(pts[at + 5] * scale));
      feedCol.set(ramp.subarray(3 * k0, 3 * k0 + 3), to);
      feedCol.set(ramp.subarray(3 * k1, 3 * k1 + 3), to + 3);
      feedSegments[f++] = s;
    } else {
      rapidPos.set(pts.subarray(at, at + 6), 6 * r);
      rapidSegments[r++] = s;
    }
  }
  return { feedPos, feedCol, rapidPos, feedSegments, rapidSegments };
}

export function transferables(d: DrawBuffers): ArrayBuffer[] {
  return [d.feedPos.buffer, d.feedCol.buffer, d.rapidPos.buffer, d.feedSegments.buffer, d.rapidSegments.buffer] as ArrayBuffer[];
}
