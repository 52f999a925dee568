// The messages between the page and its conversion worker.

// The rules the conversion is asked to use, as the module takes them:
// auto, the line rules ("line"; once called "strict"), or the general rules.
export type Rules = 0 | 1 | 2;

export interface PathInfo {
  segments: number;
  lines: number;
  inch: boolean;
  feedLength: number;
  rapidLength: number;
  feedMinutes: number;
  feedUnknown: boolean;
  duration: string;
  minutes: number;   // feed moves, dwells and rapids at rapidRate, as kestrow-cli --check
  rapidRate: number; // mm per minute
  stopLine: number;
  stopReason: string;
}

import type { DrawBuffers } from './drawing';
import type { AddedLines } from './added';
import type { PassModel } from './passes';

export interface PathData {
  points: Float32Array; // six per segment: from x y z, to x y z
  lines: Uint32Array;   // the program line of each segment, from 1
  kinds: Uint8Array;    // 0 rapid, 1 feed
  info: PathInfo;
  draw?: DrawBuffers;   // for the preview, made in the worker
  times?: Float64Array; // the playback's minutes at the end of each segment, made in the worker
  feedMinutes?: number; // of those, the feed moves' at their feeds
}

export interface Report {
  status: 'converted' | 'unchanged' | 'refused' | 'empty' | 'step' | 'cutter';
  message?: string;  // what the run says when it did not convert
  error?: string;    // the error alone, e.g. "Line 12: reason: text"
  line?: number;     // the line the error names, 0 for none
  rules?: string;    // "line rules" or "general rules"
  whyGeneral?: string;
  cuts?: number;
  passes?: number;
  deepest?: string;
  inch?: boolean;
  units?: string; // the units the program names, as --check gives them
  rewritten?: boolean; // false where every cut is already within Max step
  maxStep?: number;
  cutters?: string[];  // "cutter T1 flat 1.5 mm (--cutter program, line 6)", as --check prints them
  cutterNote?: string; // with no cutter used, what is known of the cleared space
  leftOut?: string;    // the lines left out and rapids into cleared space; empty for none
}

// The picture of the material after the source and after the output.
export interface StockInfo {
  error: string;     // why there is no picture; empty when there is one
  width: number;     // cells along X and Y
  height: number;
  cell: number;      // their side, in the program's units
  x0: number;        // the grid's lower left corner
  y0: number;
  inch: boolean;
  cutter: string;    // "flat:6"; empty for the point
  from: 'given' | 'program' | 'point' | '';
  line: number;      // the source line whose comment names the cutter
  lineWidth: number; // the point's path is drawn as a line this wide
  widened: boolean;  // the cutter is narrower: drawn as the point's line
}

export interface StockData {
  info: StockInfo;
  source: Float32Array; // width × height material tops, row after row from the lowest Y
  output: Float32Array;
}

export type ToWorker =
  | { type: 'convert'; id: number; source: ArrayBuffer; step: string; rules: Rules; cutter: string; preview: boolean; light: boolean }
  | { type: 'step'; id: number; step: string }
  | { type: 'stock'; id: number; source: ArrayBuffer; output: ArrayBuffer; cutter: string };

export type FromWorker =
  | { type: 'ready' }
  | { type: 'progress'; id: number; phase: string; fraction: number }
  | { type: 'step'; id: number; value: number }
  | {
      type: 'result';
      id: number;
      report: Report;
      output: ArrayBuffer | null;
      source: PathData | null;
      converted: PathData | null;
      passes: PassModel | null;
      added: AddedLines | null;
      convertMs: number;
    }
  | { type: 'stock'; id: number; stock: StockData }
  | { type: 'failure'; id: number; message: string };
