// The cuts of a program and the passes the conversion made of each, found
// from the two toolpaths: which cut and pass every move of the output
// belongs to, for the inspector, the Passes slider and the depth plot.
//
// A cut of the source begins where the tool goes below Z 0 and ends where
// it is back at Z 0 or above.  Every pass of a cut starts where the cut
// starts, going down, and the last one reaches the cut's deepest point; so
// the output's passes are its descents from each cut's starting point, in
// order, a cut's passes ending at the first to reach its depth.  Where that
// reading does not give the run's own count of passes, the page says the
// passes cannot be told apart and falls back to the depths.
import type { PathData } from './protocol';

export interface Cut {
  x: number; // where it starts
  y: number;
  deepest: number;
  firstSegment: number; // in the source
  lastSegment: number;
  passes: number; // in the output
}

export interface PassModel {
  cuts: Cut[];
  // Per output segment: its pass among all, from 1 (0 outside every cut),
  // and its cut, from 1 (0 outside).
  passOf: Uint32Array;
  cutOf: Uint32Array;
  // Per source segment: its cut, from 1 (0 outside).
  sourceCutOf: Uint32Array;
  // Per pass (index 0 unused): its cut and its number within the cut.
  passCut: Uint32Array;
  passInCut: Uint32Array;
  passCount: number;
  // Per output segment, the distance along the source's path at which it
  // falls: a pass's moves under its cut's own, for the depth plot.
  sourceAlong: Float64Array;
}

const near = 1e-3; // mm or in: points a float's rounding apart
const level = 1e-4;

export function sourceCuts(source: PathData): { cuts: Cut[]; cutOf: Uint32Array } {
  const p = source.points, n = source.kinds.length;
  const cutOf = new Uint32Array(n);
  const cuts: Cut[] = [];
  let cut: Cut | null = null;
  for (let s = 0; s < n; s++) {
    const z1 = p[6 * s + 5];
    if (!cut && z1 < -level) {
      cut = { x: p[6 * s], y: p[6 * s + 1], deepest: z1, firstSegment: s, lastSegment: s, passes: 0 };
      cuts.push(cut);
    }
    if (cut) {
      cutOf[s] = cuts.length;
      cut.lastSegment = s;
      if (z1 < cut.deepest) cut.deepest = z1;
      if (z1 >= -level) cut = null;
    }
  }
  return { cuts, cutOf };
}

export function passModel(source: PathData, output: PathData): PassModel {
  const { cuts, cutOf: sourceCutOf } = sourceCuts(source);
  const p = output.points, kinds = output.kinds, n = kinds.length;
  const passOf = new Uint32Array(n), cutOf = new Uint32Array(n);
  const passCut: number[] = [0], passInCut: number[] = [0];
  const sourceAlong = new Float64Array(n);
  // Where each source cut starts and ends along the source's path.
  const sp = source.points, alongAt = new Float64Array(source.kinds.length + 1);
  for (let s = 0; s < source.kinds.length; s++) {
    const dx = sp[6 * s + 3] - sp[6 * s], dy = sp[6 * s + 4] - sp[6 * s + 1], dz = sp[6 * s + 5] - sp[6 * s + 2];
    alongAt[s + 1] = alongAt[s] + Math.sqrt(dx * dx + dy * dy + dz * dz);
  }
  // A pass starts going down to Z 0 or below, or where the path resumes
  // after a gap (from a height not known), at its cut's starting point.
  const at = (s: number, c: Cut) => Math.abs(p[6 * s] - c.x) < near && Math.abs(p[6 * s + 1] - c.y) < near;
  const starts = (s: number) => {
    if (kinds[s] !== 1 || p[6 * s + 5] > level) return false;
    if (p[6 * s + 5] < p[6 * s + 2] - level) return true;
    return s > 0 && (Math.abs(p[6 * s] - p[6 * s - 3]) > near || Math.abs(p[6 * s + 1] - p[6 * s - 2]) > near ||
      Math.abs(p[6 * s + 2] - p[6 * s - 1]) > near);
  };
  // Whether the output from segment s moves as the source's cut does: the
  // last pass, at the cut's own depth.
  const replays = (s: number, c: Cut) => {
    const length = c.lastSegment - c.firstSegment + 1;
    if (s + length > n) return false;
    for (let i = 0; i < length; i++) {
      const o = 6 * (s + i), q = 6 * (c.firstSegment + i);
      if (kinds[s + i] !== source.kinds[c.firstSegment + i]) return false;
      for (let a = 0; a < 6; a++) if (Math.abs(p[o + a] - sp[q + a]) > level) return false;
    }
    return true;
  };
  // Whether a pass of cut c replays it later, before the next cut's passes.
  const replayAhead = (from: number, c: number) => {
    const cut = cuts[c], next = cuts[c + 1];
    for (let s = from, seen = 0; s < n && seen < 64; s++) {
      if (!starts(s)) continue;
      seen++;
      if (at(s, cut)) {
        if (replays(s, cut)) return true;
      } else if (next && at(s, next)) {
        return false;
      }
    }
    return false;
  };

  let c = 0;           // the cut whose passes come next, from 0
  let inCut = false;   // within that cut's passes
  let last = false;    // its last pass has begun
  let lastEnd = -1;    // the last segment of a pass that replays the cut
  let pass = 0, within = 0, along = 0;
  let replayComing = -1; // the cut known to be replayed by a pass to come
  let moved = false;     // away from the cut's start, or out by a rapid, since the pass began
  const begin = (s: number) => {
    inCut = true;
    pass = passCut.length;
    passCut.push(c + 1);
    passInCut.push(++cuts[c].passes);
    within = 0;
    moved = false;
    if (replays(s, cuts[c])) {
      last = true;
      lastEnd = s + cuts[c].lastSegment - cuts[c].firstSegment;
    }
  };
  for (let s = 0; s < n; s++) {
    const dx = p[6 * s + 3] - p[6 * s], dy = p[6 * s + 4] - p[6 * s + 1], dz = p[6 * s + 5] - p[6 * s + 2];
    const length = Math.sqrt(dx * dx + dy * dy + dz * dz);
    if (last && s > lastEnd && p[6 * s + 2] >= -level && p[6 * s + 5] >= -level) {
      // Out of the cut after its last pass: on along the source after it.
      along = alongAt[cuts[c].lastSegment + 1];
      inCut = last = false;
      lastEnd = -1;
      c++;
    }
    // A pass begins from the cut's start once the one before has left it.
    if (c < cuts.length && !last && (!inCut || moved) && starts(s) && at(s, cuts[c])) begin(s);
    else if (inCut && (kinds[s] === 0 || !at(s, cuts[c]))) moved = true;
    if (inCut) {
      passOf[s] = pass;
      cutOf[s] = c + 1;
      const cut = cuts[c];
      const from = alongAt[cut.firstSegment], to = alongAt[cut.lastSegment + 1];
      sourceAlong[s] = Math.min(to, from + within + length);
      within += length;
      // A pass that reaches the cut's depth without moving as the cut does
      // (a drill's last peck) is its last, unless one that does comes.
      if (!last && replayComing !== c && Math.min(p[6 * s + 2], p[6 * s + 5]) <= cut.deepest + level) {
        if (replayAhead(s + 1, c)) replayComing = c;
        else last = true;
      }
    } else {
      along += length;
      sourceAlong[s] = along;
    }
  }
  return {
    cuts, passOf, cutOf, sourceCutOf, passCount: passCut.length - 1,
    passCut: Uint32Array.from(passCut), passInCut: Uint32Array.from(passInCut), sourceAlong,
  };
}
