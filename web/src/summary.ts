// What the page says about a run: the summary of a conversion, a copy, or
// the refusal.
import type { PathInfo, Report } from './protocol';

// "1 h 02 min 05 s", "4 min 12 s", "9 s", as the command line writes it.
export function durationText(minutes: number): string {
  const seconds = Math.round(minutes * 60);
  const h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
  const two = (v: number) => String(v).padStart(2, '0');
  if (h) return `${h} h ${two(m)} min ${two(s)} s`;
  if (m) return `${m} min ${two(s)} s`;
  return `${s} s`;
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

export interface SummaryView {
  kind: 'converted' | 'unchanged' | 'refused';
  lines: string[];
  // Said plainly when the Max step makes a conversion far longer than its
  // source: most likely a step typed too small.
  warning?: string;
}

// A conversion past these asks for a second look at the Max step.
export const manyPasses = 1000;
export const manyTimes = 20;

// Why the Max step box's text was refused, for the hint beside it; the
// module alone decides whether it is.
export function stepRefusal(text: string): string {
  const t = text.trim();
  if (t === '') return 'the box is empty';
  if (/^[+-]?\d*,\d*$/.test(t) || /\d,\d/.test(t)) return `"${t}" has a comma: the decimal point is "."`;
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return `"${t}" is not a number`;
  const value = Number(t);
  if (value <= 0) return `${t} is not more than 0`;
  return `${t} is not less than 10`;
}

export function summaryOf(report: Report, source: PathInfo | null, output: PathInfo | null): SummaryView {
  if (report.status === 'refused' || report.status === 'empty' || report.status === 'step' || report.status === 'cutter')
    return { kind: 'refused', lines: [report.message ?? 'Not converted.'] };
  const units = report.inch ? 'in' : 'mm';
  const lines: string[] = [];
  if (report.status === 'unchanged') {
    lines.push('No cut below Z 0: copied unchanged');
    lines.push(`${report.rules}; the output is the source's own lines.`);
  } else {
    lines.push(
      `${report.rules}: ${report.units ? `${report.units}, ` : ''}` +
        `${plural(report.cuts ?? 0, 'cut', 'cuts')}, ${plural(report.passes ?? 0, 'pass', 'passes')}, ` +
        `deepest Z-${report.deepest} ${units}` +
        (report.rewritten === false ? ', every cut already within Max step: copied unchanged' : ''),
    );
  }
  if (source && output) {
    const least = (p: PathInfo) => (p.feedUnknown ? 'at least ' : '');
    // In whole seconds, as both times are shown.
    const added = (Math.round(output.minutes * 60) - Math.round(source.minutes * 60)) / 60;
    lines.push(
      `Time at the programmed feeds, rapids at ${source.rapidRate} mm/min: ` +
        `source ${least(source)}${durationText(source.minutes)}, ` +
        `output ${least(output)}${durationText(output.minutes)}` +
        (added > 0 ? ` (the passes add ${durationText(added)})` : ''),
    );
  }
  if (report.whyGeneral) lines.push(`General rules because ${report.whyGeneral}`);
  // What --check says of the cutter and of the cleared space.
  lines.push(...(report.cutters ?? []));
  if (report.cutterNote) lines.push(report.cutterNote);
  if (report.leftOut) lines.push(report.leftOut);
  const warnings: string[] = [];
  if ((report.passes ?? 0) > manyPasses) warnings.push(`${report.passes!.toLocaleString('en')} passes`);
  if (source && output && source.minutes > 0 && output.minutes > manyTimes * source.minutes)
    warnings.push(`${Math.round(output.minutes / source.minutes).toLocaleString('en')} times the source's time (${durationText(output.minutes)})`);
  const warning = warnings.length
    ? `Check the Max step ${report.maxStep} mm before you run this: ${warnings.join(', ')}.`
    : undefined;
  return { kind: report.status === 'unchanged' ? 'unchanged' : 'converted', lines, warning };
}
