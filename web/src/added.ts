// What the conversion added: the output's lines matched to the source's,
// the rest added by the passes.  The output keeps the source's lines in
// their order and adds its passes' lines before each cut's own (the last
// pass is the source's cut), so the lines are matched from the end back:
// each output line equal to the source line due is that line; one that is
// not is added, unless the source line due was rewritten, which shows as
// the output line and the two before it matching some of the next few
// source lines back.
// Lines are compared by their bytes, through a hash and their length.

// Each line's hash and length, from 1, by the file rules (a line ends at
// CR, LF or CR LF).
function lineKeys(bytes: Uint8Array): { hash: Uint32Array; length: Uint32Array; count: number } {
  let count = 1;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || (c === 13 && bytes[i + 1] !== 10)) count++;
  }
  // A line end at the very end starts no further line.
  const last = bytes.length ? bytes[bytes.length - 1] : 0;
  if (bytes.length && (last === 10 || last === 13)) count--;
  const hash = new Uint32Array(count + 2), length = new Uint32Array(count + 2);
  let h = 0x811c9dc5, n = 0, line = 1;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || c === 13) {
      if (c === 13 && bytes[i + 1] === 10) i++;
      hash[line] = h;
      length[line++] = n;
      h = 0x811c9dc5;
      n = 0;
      continue;
    }
    h = Math.imul(h ^ c, 0x01000193) >>> 0;
    n++;
  }
  if (line <= count) {
    hash[line] = h;
    length[line] = n;
  }
  return { hash, length, count };
}

export interface AddedLines {
  // Per output line, from 1: the source line it is, or 0 for one added.
  sourceLine: Uint32Array;
  outputLines: number;
  added: number;
}

const lookBack = 8;

export function addedLines(source: Uint8Array, output: Uint8Array): AddedLines {
  const s = lineKeys(source), o = lineKeys(output);
  const sourceLine = new Uint32Array(o.count + 1);
  const same = (j: number, i: number) => o.hash[j] === s.hash[i] && o.length[j] === s.length[i];
  let i = s.count, added = 0;
  for (let j = o.count; j >= 1; j--) {
    // A source line skipped as rewritten only where the lines before both
    // go on matching, lest a line repeated everywhere (G00 Z5) match early.
    const confirmed = (k: number) => k === 0 || [1, 2].every((d) => j - d < 1 || i - k - d < 1 || same(j - d, i - k - d));
    let k = 0;
    while (k < lookBack && i - k >= 1 && !(same(j, i - k) && confirmed(k))) k++;
    if (k < lookBack && i - k >= 1) {
      sourceLine[j] = i - k;
      i -= k + 1;
    } else {
      added++;
    }
  }
  return { sourceLine, outputLines: o.count, added };
}
