// The picture of the material: the height maps the worker makes of the
// material top after the source and after the output, side by side, each
// cell coloured by its depth as the moves are, and every cell where the two
// differ by more than a small tolerance in a strong magenta on both.
import { cssColour, depthColour } from './depth';
import type { StockData } from './protocol';

// A cell is marked where its material top in one picture lies outside the
// range of the other's over the same cell and its eight neighbours by more
// than half a cell of Z and 0.001 mm.  The map keeps a cell only where one
// move covers it whole, and cuts a sloped move in steps of up to half a
// cell of Z, each at its top: the same material cut by other moves (a pass
// of a ramp, a helix in turns) can read a cell apart at the edges of a cut
// and up to half a cell of Z apart along its slopes.
const toleranceMm = 0.001;

export interface StockDifference {
  differing: Uint8Array; // per cell: 1 where the two differ
  count: number;
  largest: number;       // the largest difference of a cell marked, in the program's units
}

// The difference allowed, in the program's units.
export function stockTolerance(data: StockData): number {
  return (data.info.inch ? toleranceMm / 25.4 : toleranceMm) + data.info.cell / 2;
}

export function stockDifference(data: StockData): StockDifference {
  const allowed = stockTolerance(data);
  const { width, height } = data.info;
  const differing = new Uint8Array(width * height);
  let count = 0, largest = 0;
  // How far `a` at (i, j) lies outside the range of `b` around it, less the
  // tolerance there.
  const outside = (a: Float32Array, b: Float32Array, i: number, j: number) => {
    let lo = Infinity, hi = -Infinity;
    for (let y = Math.max(0, j - 1); y <= Math.min(height - 1, j + 1); y++) {
      for (let x = Math.max(0, i - 1); x <= Math.min(width - 1, i + 1); x++) {
        const v = b[y * width + x];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    const v = a[j * width + i];
    return (v < lo ? lo - v : v > hi ? v - hi : 0) - allowed;
  };
  for (let j = 0; j < height; j++) {
    for (let i = 0; i < width; i++) {
      const cell = j * width + i;
      if (data.source[cell] === data.output[cell]) continue;
      const d = Math.max(outside(data.output, data.source, i, j), outside(data.source, data.output, i, j));
      if (d > 0) {
        largest = Math.max(largest, Math.abs(data.source[cell] - data.output[cell]));
        differing[cell] = 1;
        count++;
      }
    }
  }
  return { differing, count, largest };
}

const marked = { r: 1, g: 0, b: 0.85 };
const uncut = { light: { r: 0.86, g: 0.8, b: 0.68 }, dark: { r: 0.36, g: 0.31, b: 0.22 } };

// Paints one height map into a canvas of a pixel per cell, the lowest Y at
// the bottom.
export function paintStock(canvas: HTMLCanvasElement, data: StockData, which: 'source' | 'output',
  difference: StockDifference, light: boolean): void {
  const { width, height } = data.info;
  const cells = which === 'source' ? data.source : data.output;
  let deepest = 0;
  for (const p of [data.source, data.output]) for (let i = 0; i < p.length; i++) if (p[i] < deepest) deepest = p[i];
  canvas.width = Math.max(1, width);
  canvas.height = Math.max(1, height);
  const g = canvas.getContext('2d');
  if (!g) return;
  const image = g.createImageData(canvas.width, canvas.height);
  const px = image.data;
  const top = light ? uncut.light : uncut.dark;
  for (let j = 0; j < height; j++) {
    for (let i = 0; i < width; i++) {
      const cell = j * width + i;
      const z = cells[cell];
      const c = difference.differing[cell] ? marked : z < 0 ? depthColour(z, deepest, light) : top;
      const at = 4 * ((height - 1 - j) * width + i);
      px[at] = Math.round(c.r * 255);
      px[at + 1] = Math.round(c.g * 255);
      px[at + 2] = Math.round(c.b * 255);
      px[at + 3] = 255;
    }
  }
  g.putImageData(image, 0, 0);
}

export const markedColour = cssColour(marked);

// What the picture was drawn with, in words.
export function cutterText(data: StockData): string {
  const { info } = data;
  const cell = Number(info.cell.toPrecision(3));
  const units = info.inch ? 'in' : 'mm';
  const line = `a line ${Number(info.lineWidth.toPrecision(3))} ${units} wide`;
  if (info.from === 'point') return `No cutter named: the tool is taken as a point, its path drawn as ${line}.`;
  const what = info.from === 'given' ? `cutter ${info.cutter}` : `cutter ${info.cutter}, as line ${info.line} names it`;
  const cells = Math.round(info.lineWidth / info.cell);
  const drawn = info.widened ? `; narrower than ${cells} of the picture's cells (${cell} ${units} each), it is drawn as ${line}` : '';
  return `Drawn with the ${what}${drawn}.`;
}
