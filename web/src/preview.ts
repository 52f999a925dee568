// The 3D preview: the source and the converted program as line segments,
// one buffer geometry per program and kind of move, however many moves.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { passLevels } from './depth';
import { deepestOf, drawBuffers } from './drawing';
import type { PathData } from './protocol';

export type Shown = 'source' | 'output' | 'both';
export type ViewName = 'top' | 'front' | 'side' | 'iso' | 'fit';
export type Which = 'source' | 'output';

// A program drawn in pieces of at most this many segments, each its own
// buffer geometry.  Every picture is drawn a few pieces a frame, each frame
// adding to what the last one drew: a program of millions of moves builds
// up over a few frames while the page answers, instead of stopping it for
// the whole upload and drawing at once.
const pieceSegments = 1 << 16;
const piecesPerFrame = 1;

interface Drawn {
  path: PathData;
  group: THREE.Group;
  pieces: THREE.LineSegments[]; // feeds and rapids, in the order they appear
  feedSegments: Uint32Array;    // the path's segment of each feed segment drawn
  rapidSegments: Uint32Array;
}

export interface Pick {
  which: Which;
  line: number;
  segment: number;
}

function themeColour(name: string, fallback: string): THREE.Color {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return new THREE.Color(value || fallback);
}

export class Preview {
  readonly renderer: THREE.WebGLRenderer;
  private scene = new THREE.Scene();
  private camera = new THREE.PerspectiveCamera(40, 1, 0.01, 1e6);
  private controls: OrbitControls;
  private content = new THREE.Group();
  private stock: THREE.Mesh | null = null;
  private drawn: Partial<Record<Which, Drawn>> = {};
  private shown: Shown = 'output';
  private level = 0; // 0 all passes, k the k-th level alone
  private levels: number[] = [];
  private deepest = 0;
  private box = new THREE.Box3();
  private raycaster = new THREE.Raycaster();
  private marker: THREE.LineSegments;
  private frameQueued = false;
  private zScaleChoice: number | 'auto' = 'auto';
  zScale = 1;
  lastFrameMs = 0;
  onHover: (pick: Pick | null, x: number, y: number) => void = () => {};
  onPick: (pick: Pick) => void = () => {};

  constructor(private readonly container: HTMLElement) {
    this.renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
    container.prepend(this.renderer.domElement);
    this.camera.up.set(0, 0, 1);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.screenSpacePanning = true;
    this.controls.addEventListener('change', () => this.requestFrame());
    this.controls.listenToKeyEvents(container);
    this.scene.add(this.content);
    const markerGeometry = new THREE.BufferGeometry();
    markerGeometry.setAttribute('position', new THREE.Float32BufferAttribute(new Float32Array(6), 3));
    this.marker = new THREE.LineSegments(markerGeometry, new THREE.LineBasicMaterial({ color: 0xff00ff, depthTest: false }));
    this.marker.visible = false;
    this.marker.renderOrder = 10;
    this.scene.add(this.marker);
    new ResizeObserver(() => this.resize()).observe(container);
    this.resize();
    this.applyTheme();
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => this.applyTheme());
    this.listenForPicks();
  }

  get passLevels(): number[] {
    return this.levels;
  }

  private applyTheme(): void {
    // The clear colour, not the scene's background, which would clear the
    // picture at every piece drawn.
    this.background = themeColour('--view-bg', '#f4f6f8');
    this.requestFrame();
  }

  private resize(): void {
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
    this.requestFrame();
  }

  // A new picture, begun at the next frame.
  requestFrame(): void {
    this.restart = true;
    this.queueFrame();
  }

  private queueFrame(): void {
    if (this.frameQueued) return;
    this.frameQueued = true;
    requestAnimationFrame(() => {
      this.frameQueued = false;
      if (this.restart) this.render();
      else if (this.drawing.length) this.drawMore();
    });
  }

  // Begins the picture now: clears it and draws its first pieces; the
  // frames after add the rest.
  render(): void {
    this.restart = false;
    this.drawing = [];
    for (const which of ['output', 'source'] as Which[]) {
      const d = this.drawn[which];
      if (d && d.group.visible) this.drawing.push(...d.pieces);
    }
    this.drawingAt = 0;
    this.renderer.autoClear = false;
    this.renderer.setClearColor(this.background);
    this.renderer.clear();
    this.drawMore();
  }

  private drawMore(): void {
    const started = performance.now();
    const from = this.drawingAt, to = Math.min(this.drawing.length, from + piecesPerFrame);
    for (let i = from; i < to; i++) this.drawing[i].visible = true;
    const last = to === this.drawing.length;
    // The stock and the marker over everything, once all is drawn.
    if (this.stock) this.stock.visible = last;
    this.marker.visible = last && this.marked;
    this.renderer.render(this.scene, this.camera);
    for (let i = from; i < to; i++) this.drawing[i].visible = false;
    this.drawingAt = to;
    this.lastFrameMs = performance.now() - started;
    if (!last) {
      this.queueFrame();
    } else {
      this.drawing = [];
      if (!this.complete) {
        this.complete = true;
        this.completeAt = performance.now();
      }
    }
  }

  // Whether the picture of the programs shown since they were set is whole.
  complete = true;
  completeAt = 0;
  private restart = false;
  private drawing: THREE.LineSegments[] = [];
  private drawingAt = 0;
  private marked = false;
  private background = new THREE.Color('#f4f6f8');

  private clear(): void {
    for (const d of Object.values(this.drawn)) {
      if (!d) continue;
      for (const piece of d.pieces) piece.geometry.dispose();
    }
    this.drawn = {};
    this.content.clear();
    if (this.stock) {
      this.stock.geometry.dispose();
      this.stock = null;
    }
  }

  setPaths(source: PathData | null, output: PathData | null): void {
    this.clear();
    this.box.makeEmpty();
    this.deepest = 0;
    const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    for (const p of [source, output]) {
      if (!p) continue;
      const pts = p.points;
      for (let i = 0; i < pts.length; i += 3) {
        for (let a = 0; a < 3; a++) {
          const v = pts[i + a];
          if (v < lo[a]) lo[a] = v;
          if (v > hi[a]) hi[a] = v;
        }
      }
    }
    if (lo[0] <= hi[0]) this.box.set(new THREE.Vector3(lo[0], lo[1], lo[2]), new THREE.Vector3(hi[0], hi[1], hi[2]));
    this.deepest = deepestOf([source, output]);
    if (source) this.drawn.source = this.build(source, 'source');
    if (output) this.drawn.output = this.build(output, 'output');
    const main = output ?? source;
    this.levels = main ? passLevels(main.points, main.kinds) : [];
    this.level = 0;
    this.complete = false;
    this.addStock();
    this.applyZScale();
    this.applyShown();
    this.fit();
  }

  // Depths are often a few hundredths of a part's size: drawn taller, the
  // pass levels read apart.  Auto makes the depth a tenth of the width, at
  // most ten times over.
  setZScale(choice: number | 'auto'): void {
    this.zScaleChoice = choice;
    this.applyZScale();
    this.setView('fit');
  }

  private applyZScale(): void {
    let scale = 1;
    if (this.zScaleChoice !== 'auto') {
      scale = this.zScaleChoice;
    } else if (!this.box.isEmpty()) {
      const size = this.box.getSize(new THREE.Vector3());
      const depth = Math.max(1e-9, -this.deepest);
      const wanted = (Math.max(size.x, size.y) * 0.1) / depth;
      scale = [10, 5, 2, 1].find((k) => k <= wanted) ?? 1;
    }
    this.zScale = scale;
    this.content.scale.set(1, 1, scale);
    this.marker.scale.set(1, 1, scale);
    this.requestFrame();
  }

  // The bounds as drawn, with Z scaled.
  private drawnBox(): THREE.Box3 {
    const b = this.box.clone();
    b.min.z *= this.zScale;
    b.max.z *= this.zScale;
    return b;
  }

  private build(path: PathData, which: Which): Drawn {
    const { feedPos, feedCol, rapidPos, feedSegments, rapidSegments } = path.draw ?? drawBuffers(path, this.deepest);
    const neutral = which === 'source';
    const feedMaterial = new THREE.LineBasicMaterial({ vertexColors: true, transparent: neutral, opacity: neutral ? 0.9 : 1 });
    const size = this.box.getSize(new THREE.Vector3()).length() || 1;
    const rapidMaterial = new THREE.LineDashedMaterial({
      color: themeColour('--rapid', '#8a8f98'), dashSize: size / 150, gapSize: size / 150, transparent: true, opacity: 0.55,
    });
    const group = new THREE.Group();
    const feeds: THREE.LineSegments[] = [], rapids: THREE.LineSegments[] = [];
    for (const [pos, col, list, material, kind] of [
      [feedPos, feedCol, feeds, feedMaterial, 'feed'],
      [rapidPos, null, rapids, rapidMaterial, 'rapid'],
    ] as const) {
      const n = pos.length / 6;
      for (let from = 0; from < n; from += pieceSegments) {
        const to = Math.min(n, from + pieceSegments);
        const geometry = new THREE.BufferGeometry();
        geometry.setAttribute('position', new THREE.BufferAttribute(pos.subarray(6 * from, 6 * to), 3));
        if (col) geometry.setAttribute('color', new THREE.BufferAttribute(col.subarray(6 * from, 6 * to), 3));
        const piece = new THREE.LineSegments(geometry, material);
        if (kind === 'rapid') piece.computeLineDistances();
        piece.userData = { which, kind, offset: from };
        piece.visible = false;
        piece.frustumCulled = false; // its bounds are the program's, not worth working out
        list.push(piece);
        group.add(piece);
      }
    }
    // The pieces interleaved, so a program shows its rapids from the start.
    const pieces: THREE.LineSegments[] = [];
    for (let i = 0; i < Math.max(feeds.length, rapids.length); i++) {
      if (i < feeds.length) pieces.push(feeds[i]);
      if (i < rapids.length) pieces.push(rapids[i]);
    }
    this.content.add(group);
    return { path, group, pieces, feedSegments, rapidSegments };
  }

  private addStock(): void {
    if (this.box.isEmpty()) return;
    const size = this.box.getSize(new THREE.Vector3());
    const centre = this.box.getCenter(new THREE.Vector3());
    const margin = Math.max(size.x, size.y) * 0.08 + 1;
    const geometry = new THREE.PlaneGeometry(size.x + 2 * margin, size.y + 2 * margin);
    this.stock = new THREE.Mesh(
      geometry,
      new THREE.MeshBasicMaterial({ color: themeColour('--stock', '#c8a66a'), transparent: true, opacity: 0.16, side: THREE.DoubleSide, depthWrite: false }),
    );
    this.stock.position.set(centre.x, centre.y, 0);
    this.stock.renderOrder = 5;
    const edges = new THREE.LineSegments(
      new THREE.EdgesGeometry(geometry),
      new THREE.LineBasicMaterial({ color: themeColour('--stock', '#c8a66a'), transparent: true, opacity: 0.6 }),
    );
    this.stock.add(edges);
    this.content.add(this.stock);
  }

  show(shown: Shown): void {
    this.shown = shown;
    this.applyShown();
  }

  // Passes: 0 all, k the k-th level below Z 0 alone: the moves whose
  // lowest point lies at that level or between it and the level above
  // (the plunges and ramps down to it).
  setLevel(k: number): void {
    this.level = k;
    this.applyShown();
  }

  private applyShown(): void {
    const eps = 1e-4;
    const k = this.level;
    const upper = k > 0 ? (k > 1 ? this.levels[k - 2] - eps : -eps) : Infinity;
    const lower = k > 0 ? this.levels[k - 1] - eps : -Infinity;
    for (const which of ['source', 'output'] as Which[]) {
      const d = this.drawn[which];
      if (!d) continue;
      const visible = this.shown === 'both' || this.shown === which || !this.drawn[this.shown as Which];
      d.group.visible = visible;
      const mat = d.pieces.find((p) => p.userData.kind === 'feed')?.material as THREE.LineBasicMaterial | undefined;
      const dimmed = which === 'source' && this.shown === 'both' && !!this.drawn.output;
      if (mat) {
        mat.opacity = dimmed ? 0.25 : 1;
        mat.transparent = dimmed;
      }
      for (const lines of d.pieces) {
        const geometry = lines.geometry;
        if (k === 0) {
          geometry.setIndex(null);
          continue;
        }
        const pos = geometry.getAttribute('position').array as Float32Array;
        const n = pos.length / 6;
        const index = new Uint32Array(2 * n);
        let m = 0;
        for (let s = 0; s < n; s++) {
          const z = Math.min(pos[6 * s + 2], pos[6 * s + 5]);
          if (z >= lower && z < upper) {
            index[m++] = 2 * s;
            index[m++] = 2 * s + 1;
          }
        }
        geometry.setIndex(new THREE.BufferAttribute(index.slice(0, m), 1));
      }
    }
    this.requestFrame();
  }

  setView(view: ViewName): void {
    const box = this.drawnBox();
    const centre = box.isEmpty() ? new THREE.Vector3() : box.getCenter(new THREE.Vector3());
    const radius = box.isEmpty() ? 10 : Math.max(1, box.getSize(new THREE.Vector3()).length() / 2);
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2)) * 1.05;
    const directions: Record<Exclude<ViewName, 'fit'>, THREE.Vector3> = {
      top: new THREE.Vector3(0, -0.0001, 1),
      front: new THREE.Vector3(0, -1, 0),
      side: new THREE.Vector3(1, 0, 0),
      iso: new THREE.Vector3(0.6, -1, 0.8),
    };
    const direction = view === 'fit'
      ? this.camera.position.clone().sub(this.controls.target).normalize()
      : directions[view].clone().normalize();
    if (direction.lengthSq() === 0) direction.set(0.6, -1, 0.8).normalize();
    this.controls.target.copy(centre);
    this.camera.position.copy(centre).addScaledVector(direction, distance);
    this.camera.near = distance / 1000;
    this.camera.far = distance * 100;
    this.camera.updateProjectionMatrix();
    this.controls.update();
    this.requestFrame();
  }

  fit(): void {
    this.setView('iso');
  }

  // Marks one segment of a path, or nothing.
  mark(pick: Pick | null): void {
    const d = pick && this.drawn[pick.which];
    if (!pick || !d) {
      this.marked = false;
    } else {
      const attr = this.marker.geometry.getAttribute('position') as THREE.BufferAttribute;
      (attr.array as Float32Array).set(d.path.points.subarray(6 * pick.segment, 6 * pick.segment + 6));
      attr.needsUpdate = true;
      this.marker.geometry.computeBoundingSphere();
      this.marked = true;
    }
    this.requestFrame();
  }

  // The first segment drawn for a program line.
  segmentOf(which: Which, line: number): number {
    const d = this.drawn[which];
    if (!d) return -1;
    const lines = d.path.lines;
    for (let s = 0; s < lines.length; s++) if (lines[s] === line) return s;
    return -1;
  }

  // Where the middle of a segment shows on the page, in client pixels.
  screenPoint(which: Which, segment: number): { x: number; y: number } | null {
    const d = this.drawn[which];
    if (!d) return null;
    const p = d.path.points;
    const v = new THREE.Vector3(
      (p[6 * segment] + p[6 * segment + 3]) / 2,
      (p[6 * segment + 1] + p[6 * segment + 4]) / 2,
      (p[6 * segment + 2] + p[6 * segment + 5]) / 2,
    ).multiply(new THREE.Vector3(1, 1, this.zScale)).project(this.camera);
    const rect = this.renderer.domElement.getBoundingClientRect();
    return { x: rect.left + ((v.x + 1) / 2) * rect.width, y: rect.top + ((1 - v.y) / 2) * rect.height };
  }

  // Segments drawn now, feeds and rapids, of the programs shown.
  drawnSegments(): number {
    let n = 0;
    for (const d of Object.values(this.drawn)) {
      if (!d || !d.group.visible) continue;
      for (const lines of d.pieces) {
        const index = lines.geometry.getIndex();
        n += (index ? index.count : lines.geometry.getAttribute('position').count) / 2;
      }
    }
    return n;
  }

  // The lowest and highest of the drawn segments' lowest points.
  drawnDepths(): { lowest: number; highest: number } {
    let lowest = Infinity, highest = -Infinity;
    for (const d of Object.values(this.drawn)) {
      if (!d || !d.group.visible) continue;
      for (const lines of d.pieces) {
        const pos = lines.geometry.getAttribute('position').array as Float32Array;
        const index = lines.geometry.getIndex();
        const n = index ? index.count / 2 : pos.length / 6;
        for (let i = 0; i < n; i++) {
          const s = index ? index.getX(2 * i) / 2 : i;
          const z = Math.min(pos[6 * s + 2], pos[6 * s + 5]);
          if (z < lowest) lowest = z;
          if (z > highest) highest = z;
        }
      }
    }
    return { lowest, highest };
  }

  private pickAt(clientX: number, clientY: number): Pick | null {
    const rect = this.renderer.domElement.getBoundingClientRect();
    const pointer = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    this.raycaster.setFromCamera(pointer, this.camera);
    const distance = this.camera.position.distanceTo(this.controls.target);
    this.raycaster.params.Line = { threshold: distance * 0.006 };
    const targets: THREE.Object3D[] = [];
    for (const which of ['output', 'source'] as Which[]) {
      const d = this.drawn[which];
      if (d && d.group.visible) targets.push(...d.pieces);
    }
    const hit = this.raycaster.intersectObjects(targets, false)[0];
    if (!hit || hit.index === undefined) return null;
    const { which, kind, offset } = hit.object.userData as { which: Which; kind: string; offset: number };
    const d = this.drawn[which]!;
    const local = offset + Math.floor(hit.index / 2);
    const segment = kind === 'feed' ? d.feedSegments[local] : d.rapidSegments[local];
    return { which, segment, line: d.path.lines[segment] };
  }

  private listenForPicks(): void {
    const canvas = this.renderer.domElement;
    let queued: PointerEvent | null = null;
    canvas.addEventListener('pointermove', (event) => {
      if (event.buttons) return;
      if (!queued) {
        requestAnimationFrame(() => {
          const e = queued!;
          queued = null;
          this.onHover(this.pickAt(e.clientX, e.clientY), e.offsetX, e.offsetY);
        });
      }
      queued = event;
    });
    canvas.addEventListener('pointerleave', () => this.onHover(null, 0, 0));
    let down: { x: number; y: number } | null = null;
    canvas.addEventListener('pointerdown', (e) => (down = { x: e.clientX, y: e.clientY }));
    canvas.addEventListener('pointerup', (e) => {
      if (down && Math.hypot(e.clientX - down.x, e.clientY - down.y) < 4) {
        const pick = this.pickAt(e.clientX, e.clientY);
        if (pick) this.onPick(pick);
      }
      down = null;
    });
  }
}
