// Colours by depth: the stock top and above in a calm blue-grey, every
// level below Z 0 from cyan at the surface through green and yellow to red
// at the deepest cut, so the pass levels read apart at a glance.  On a
// light background the colours are darker: every one at least 3:1 against
// it, as on the dark one.
export interface Rgb {
  r: number;
  g: number;
  b: number;
}

const above: Rgb = { r: 0.55, g: 0.62, b: 0.72 };
const aboveOnLight: Rgb = { r: 0.36, g: 0.42, b: 0.5 };

// Whether the page shows its light scheme.
export function lightScheme(): boolean {
  return typeof matchMedia === 'undefined' || !matchMedia('(prefers-color-scheme: dark)').matches;
}

function hsl(h: number, s: number, l: number): Rgb {
  const k = (n: number) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return { r: f(0), g: f(8), b: f(4) };
}

// `deepest` is the lowest Z (negative) of everything drawn.
export function depthColour(z: number, deepest: number, light = false): Rgb {
  if (z >= -1e-9 || deepest >= 0) return light ? aboveOnLight : above;
  const t = Math.min(1, z / deepest);
  return hsl(190 - 190 * t, 0.85, light ? 0.3 : 0.5);
}

export function cssColour(c: Rgb): string {
  const v = (x: number) => Math.round(x * 255);
  return `rgb(${v(c.r)},${v(c.g)},${v(c.b)})`;
}

// The distinct depths below Z 0 at which feed moves run level: the passes,
// shallowest first.
export function passLevels(points: Float32Array, kinds: Uint8Array): number[] {
  const seen = new Set<number>();
  for (let s = 0; s < kinds.length; s++) {
    if (kinds[s] !== 1) continue;
    const z0 = points[6 * s + 2], z1 = points[6 * s + 5];
    if (z0 === z1 && z0 < 0) seen.add(Math.round(z0 * 1e4) / 1e4);
  }
  return [...seen].sort((a, b) => b - a);
}

// The distinct depths below Z 0 that feed moves reach, shallowest first.
export function reachedDepths(points: Float32Array, kinds: Uint8Array): number[] {
  const seen = new Set<number>();
  for (let s = 0; s < kinds.length; s++) {
    const z = Math.min(points[6 * s + 2], points[6 * s + 5]);
    if (kinds[s] === 1 && z < 0) seen.add(Math.round(z * 1e4) / 1e4);
  }
  return [...seen].sort((a, b) => b - a);
}
