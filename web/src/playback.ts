// The playback: the tool drawn where it is along the program shown, moving
// at its feeds (rapids at a stated rate) times a speed, with Play/Pause,
// Step (one line), a scrubber, and the time gone and left.  It tells the
// page the line the tool is on, for the listing to follow.
import * as THREE from 'three';
import type { Preview, Which } from './preview';
import type { PathData } from './protocol';
import { durationText } from './summary';

export class Playback {
  private path: PathData | null = null;
  private which: Which = 'output';
  private minutes = 0; // where the tool is, in the program's minutes
  private playing = false;
  private lastTick = 0;
  private line = 0;
  speed = 10;
  // The line the tool is on, whenever it changes; `which` program.
  onLine: (which: Which, line: number, segment: number) => void = () => {};
  // Per frame while playing: how long the page took to draw it.
  frameMs: number[] = [];

  constructor(
    private readonly preview: Preview,
    private readonly playButton: HTMLButtonElement,
    private readonly scrubber: HTMLInputElement,
    private readonly clock: HTMLElement,
  ) {
    playButton.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
    scrubber.addEventListener('input', () => {
      this.seek((Number(scrubber.value) / Number(scrubber.max)) * this.total);
    });
  }

  get total(): number {
    const t = this.path?.times;
    return t && t.length ? t[t.length - 1] : 0;
  }

  get at(): number {
    return this.minutes;
  }

  get isPlaying(): boolean {
    return this.playing;
  }

  // The program to play, from its start; the tool hidden until played.
  set(path: PathData | null, which: Which): void {
    this.pause();
    this.path = path?.times && path.kinds.length ? path : null;
    this.which = which;
    this.minutes = 0;
    this.line = 0;
    this.preview.showTool(null);
    this.playButton.disabled = !this.path;
    this.scrubber.disabled = !this.path;
    this.show(false);
  }

  play(): void {
    if (!this.path) return;
    if (this.minutes >= this.total) this.minutes = 0;
    this.playing = true;
    this.playButton.textContent = 'Pause';
    this.lastTick = performance.now();
    this.frameMs = [];
    requestAnimationFrame((now) => this.tick(now));
  }

  pause(): void {
    this.playing = false;
    this.playButton.textContent = 'Play';
  }

  // To the end of the line the tool is on, or when it is there, of the next.
  step(): void {
    if (!this.path?.times) return;
    this.pause();
    const times = this.path.times, lines = this.path.lines;
    let s = this.segmentAt(this.minutes);
    const endOf = (from: number) => {
      let e = from;
      while (e + 1 < lines.length && lines[e + 1] === lines[from]) e++;
      return e;
    };
    let end = endOf(s);
    if (this.minutes >= times[end] - 1e-12 && end + 1 < lines.length) {
      s = end + 1;
      end = endOf(s);
    }
    this.seek(times[end]);
  }

  // The tool to the start of a segment.
  seekSegment(which: Which, segment: number): void {
    if (!this.path?.times || which !== this.which) return;
    // Just past the end of the segment before, so that the tool is on this one.
    const from = segment > 0 ? this.path.times[segment - 1] : 0;
    this.seek(from + Math.max(1e-12, Math.abs(from) * 1e-14));
  }

  seek(minutes: number): void {
    this.minutes = Math.max(0, Math.min(this.total, minutes));
    this.show(true);
  }

  private tick(now: number): void {
    if (!this.playing) return;
    const started = performance.now();
    this.minutes += ((now - this.lastTick) / 60000) * this.speed;
    this.lastTick = now;
    if (this.minutes >= this.total) {
      this.minutes = this.total;
      this.pause();
    }
    this.show(true);
    this.frameMs.push(performance.now() - started);
    if (this.playing) requestAnimationFrame((t) => this.tick(t));
  }

  // The first segment that ends at or after a time.
  private segmentAt(minutes: number): number {
    const times = this.path!.times!;
    let lo = 0, hi = times.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (times[mid] < minutes) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Where the tool is now, or null before a program is played.
  get position(): THREE.Vector3 | null {
    if (!this.path?.times) return null;
    const s = this.segmentAt(this.minutes), times = this.path.times, p = this.path.points;
    const from = s > 0 ? times[s - 1] : 0, span = times[s] - from;
    const f = span > 0 ? Math.max(0, Math.min(1, (this.minutes - from) / span)) : 1;
    return new THREE.Vector3(
      p[6 * s] + (p[6 * s + 3] - p[6 * s]) * f,
      p[6 * s + 1] + (p[6 * s + 4] - p[6 * s + 1]) * f,
      p[6 * s + 2] + (p[6 * s + 5] - p[6 * s + 2]) * f,
    );
  }

  private show(withTool: boolean): void {
    const total = this.total;
    if (!this.path) {
      this.clock.textContent = '';
      this.scrubber.value = '0';
      return;
    }
    if (withTool) this.preview.showTool(this.position);
    this.scrubber.value = String(total > 0 ? Math.round((this.minutes / total) * Number(this.scrubber.max)) : 0);
    const gone = durationText(this.minutes), left = durationText(Math.max(0, total - this.minutes));
    this.clock.textContent = `${gone} of ${durationText(total)}, ${left} left`;
    this.scrubber.setAttribute('aria-valuetext', `${gone} of ${durationText(total)}`);
    const s = this.segmentAt(this.minutes);
    const line = this.path.lines[s];
    if (withTool && line !== this.line) {
      this.line = line;
      this.onLine(this.which, line, s);
    }
  }
}
