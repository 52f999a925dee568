// When the tool is where along a program: each move's time at its
// programmed feed, and rapids at a stated rate, for the playback.  The
// feed of a line is the last F word at or before it, read from the bytes
// as the lines are (a line ends at CR, LF or CR LF); comments, in
// parentheses or after a semicolon, hold none.
import type { PathData } from './protocol';

// What the playback counts a rapid move at, per minute: the machine's own
// is not in the program.
export const rapidPerMinute = { mm: 5000, in: 200 };

// The feed in effect at each line, from 1 (0 before any F).
export function lineFeeds(bytes: Uint8Array): Float32Array {
  let lines = 1;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || (c === 13 && bytes[i + 1] !== 10)) lines++;
  }
  const feeds = new Float32Array(lines + 1);
  let feed = 0, line = 1, depth = 0, rest = false;
  for (let i = 0; i < bytes.length; i++) {
    const c = bytes[i];
    if (c === 10 || c === 13) {
      if (c === 13 && bytes[i + 1] === 10) i++;
      feeds[line++] = feed;
      depth = 0;
      rest = false;
      continue;
    }
    if (rest) continue;
    if (c === 40) depth++; // (
    else if (c === 41) depth = Math.max(0, depth - 1);
    else if (depth === 0 && c === 59) rest = true; // ;
    else if (depth === 0 && (c === 70 || c === 102)) { // F f
      let j = i + 1;
      while (bytes[j] === 32 || bytes[j] === 9) j++;
      let text = '';
      while (j < bytes.length && ((bytes[j] >= 48 && bytes[j] <= 57) || bytes[j] === 46 || bytes[j] === 43 || bytes[j] === 45)) text += String.fromCharCode(bytes[j++]);
      const value = Number(text);
      if (text && value > 0) feed = value;
      i = j - 1;
    }
  }
  feeds[line] = feed;
  return feeds;
}

// The time, in minutes, at the end of each segment: feed moves at their
// line's feed (none known: at the rapid rate, so the count never stops),
// rapids at the rate given.
export function segmentTimes(path: PathData, feeds: Float32Array, rapid: number): { times: Float64Array; feedMinutes: number } {
  const p = path.points, n = path.kinds.length;
  const times = new Float64Array(n);
  let t = 0, feedMinutes = 0;
  for (let s = 0; s < n; s++) {
    const dx = p[6 * s + 3] - p[6 * s], dy = p[6 * s + 4] - p[6 * s + 1], dz = p[6 * s + 5] - p[6 * s + 2];
    const length = Math.sqrt(dx * dx + dy * dy + dz * dz);
    const feed = path.kinds[s] === 1 ? feeds[path.lines[s]] : 0;
    const minutes = length / (feed || rapid);
    if (feed) feedMinutes += minutes;
    t += minutes;
    times[s] = t;
  }
  return { times, feedMinutes };
}
