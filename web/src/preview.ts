// The 3D preview: the source and the converted program as line segments,
// one buffer geometry per program and kind of move, however many moves.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { LineMaterial } from 'three/examples/jsm/lines/LineMaterial.js';
import { LineSegments2 } from 'three/examples/jsm/lines/LineSegments2.js';
import { LineSegmentsGeometry } from 'three/examples/jsm/lines/LineSegmentsGeometry.js';
import type { PassModel } from './passes';
import { cssColour, depthColour, lightScheme, passLevels, reachedDepths } from './depth';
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
  visible: Uint8Array;          // per segment of the path: drawn under the pass or depth chosen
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
  // Perspective for the 3D view; Top, Front and Side are orthographic, as
  // drawings are, so that sizes on them compare.
  private perspective = new THREE.PerspectiveCamera(40, 1, 0.01, 1e6);
  private orthographic = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 1e6);
  private camera: THREE.PerspectiveCamera | THREE.OrthographicCamera = this.perspective;
  private orthoHalf = 10; // half the height the orthographic view shows, at zoom 1
  // The grid on Z 0 with the origin's axes, under the programs.
  private grid = new THREE.Group();
  gridStep = 0;
  private controls: OrbitControls;
  private content = new THREE.Group();
  private stock: THREE.Mesh | null = null;
  private drawn: Partial<Record<Which, Drawn>> = {};
  private shown: Shown = 'output';
  private level = 0; // 0 all passes, k the k-th level alone
  private levels: number[] = [];
  private depths: number[] = [];
  private deepest = 0;
  private box = new THREE.Box3();
  // Once the picture of the programs is whole, a copy of it is kept; each
  // frame after shows the copy with what lies over it (the picked move, the
  // tool) drawn afresh, so that these move without the programs drawn again.
  private snapshot: THREE.FramebufferTexture | null = null;
  private overlay = new THREE.Scene();
  private blit: THREE.Mesh;
  private blitCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  private tool: THREE.Mesh;
  private toolShown = false;
  private overlayQueued = false;
  private marker: LineSegments2;
  private markerMaterial: LineMaterial;
  private passes: PassModel | null = null;
  // The screen position of every point of the programs, two per point,
  // kept while the camera stays.
  private screen: Partial<Record<Which, Float32Array>> = {};
  private screenKey = '';
  private frameQueued = false;
  private zScaleChoice: number | 'auto' = 'auto';
  zScale = 1;
  lastFrameMs = 0;
  // How much of the picture of the programs set is drawn, 0 to 1, as it
  // builds up over the frames after they are set.
  onDrawn: (fraction: number) => void = () => {};
  drawnFraction = 1;
  private rapidsShown = true;
  private stockShown = true;
  onHover: (pick: Pick | null, x: number, y: number) => void = () => {};
  onPick: (pick: Pick, x?: number, y?: number) => void = () => {};

  constructor(private readonly container: HTMLElement) {
    this.renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
    container.prepend(this.renderer.domElement);
    this.perspective.up.set(0, 0, 1);
    this.orthographic.up.set(0, 0, 1);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.screenSpacePanning = true;
    this.controls.addEventListener('change', () => this.requestFrame());
    this.controls.listenToKeyEvents(container);
    this.scene.add(this.content);
    this.scene.add(this.grid);
    // The picked move, whole and thick, over everything.
    this.markerMaterial = new LineMaterial({ color: 0xd000d0, linewidth: 5, depthTest: false, transparent: true });
    this.marker = new LineSegments2(new LineSegmentsGeometry(), this.markerMaterial);
    this.marker.visible = false;
    this.marker.renderOrder = 10;
    this.overlay.add(this.marker);
    // The copy drawn back as it was taken, pixel for pixel, with no change
    // of colour space.
    this.blit = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), new THREE.ShaderMaterial({
      uniforms: { picture: { value: null } },
      vertexShader: 'varying vec2 at; void main() { at = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }',
      fragmentShader: 'uniform sampler2D picture; varying vec2 at; void main() { gl_FragColor = texture2D(picture, at); }',
      depthTest: false, depthWrite: false,
    }));
    this.blit.frustumCulled = false;
    // The tool: a cone with its tip where the tool is.
    const cone = new THREE.ConeGeometry(0.5, 2, 24);
    cone.rotateX(-Math.PI / 2);
    cone.translate(0, 0, 1);
    this.tool = new THREE.Mesh(cone, new THREE.MeshBasicMaterial({ color: 0xe07000, transparent: true, opacity: 0.9, depthTest: false }));
    this.tool.visible = false;
    this.tool.renderOrder = 11;
    this.overlay.add(this.tool);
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
    // The depth colours of the scheme now shown.
    const light = lightScheme();
    for (const d of Object.values(this.drawn)) {
      if (!d) continue;
      const colours = drawBuffers(d.path, this.deepest, light).feedCol;
      for (const piece of d.pieces) {
        const attribute = piece.geometry.getAttribute('color') as THREE.BufferAttribute | undefined;
        if (!attribute) continue;
        const from = 6 * (piece.userData.offset as number);
        (attribute.array as Float32Array).set(colours.subarray(from, from + attribute.array.length));
        attribute.needsUpdate = true;
      }
      const rapid = d.pieces.find((p) => p.userData.kind === 'rapid')?.material as THREE.LineDashedMaterial | undefined;
      rapid?.color.copy(themeColour('--rapid', '#8a8f98'));
    }
    this.requestFrame();
  }

  private resize(): void {
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(w, h, false);
    this.markerMaterial?.resolution.set(w, h);
    this.perspective.aspect = w / h;
    this.perspective.updateProjectionMatrix();
    this.fitOrthographic();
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
      else if (this.overlayQueued) this.present();
    });
  }

  // What lies over the picture changed: shown at the next frame.
  private requestOverlay(): void {
    this.overlayQueued = true;
    this.queueFrame();
  }

  // The picture as far as drawn, and over it the picked move and the tool.
  private present(): void {
    this.overlayQueued = false;
    const r = this.renderer;
    if (this.drawing.length || this.restart) return; // shown once the picture is whole
    const size = r.getDrawingBufferSize(new THREE.Vector2());
    if (!this.snapshot) {
      this.snapshot = new THREE.FramebufferTexture(size.x, size.y);
      r.copyFramebufferToTexture(this.snapshot);
      (this.blit.material as THREE.ShaderMaterial).uniforms.picture.value = this.snapshot;
    } else {
      r.render(this.blit, this.blitCamera);
    }
    this.marker.visible = this.marked;
    this.tool.visible = this.toolShown;
    r.clearDepth();
    r.render(this.overlay, this.camera);
  }

  private dropSnapshot(): void {
    this.snapshot?.dispose();
    this.snapshot = null;
  }

  // Puts the tool at a point of the programs (as they are drawn, before the
  // Z scale), sized to them; or takes it away.
  private toolAt: THREE.Vector3 | null = null;
  showTool(at: THREE.Vector3 | null): void {
    this.toolShown = !!at;
    this.toolAt = at;
    if (at) {
      const size = this.box.isEmpty() ? 10 : Math.max(1, this.box.getSize(new THREE.Vector3()).length());
      this.tool.scale.setScalar(size / 60);
      this.tool.position.set(at.x, at.y, at.z * this.zScale);
    }
    this.requestOverlay();
  }

  // Begins the picture now: clears it and draws its first pieces; the
  // frames after add the rest.
  render(): void {
    this.restart = false;
    this.drawing = [];
    for (const which of ['output', 'source'] as Which[]) {
      const d = this.drawn[which];
      if (d && d.group.visible) this.drawing.push(...d.pieces.filter((p) => this.rapidsShown || p.userData.kind !== 'rapid'));
    }
    this.drawingAt = 0;
    this.dropSnapshot();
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
    if (this.stock) this.stock.visible = last && this.stockShown;
    this.renderer.render(this.scene, this.camera);
    for (let i = from; i < to; i++) this.drawing[i].visible = false;
    this.drawingAt = to;
    if (last) {
      this.drawing = [];
      this.present();
    }
    this.lastFrameMs = performance.now() - started;
    if (!this.complete) {
      this.drawnFraction = this.drawing.length ? to / this.drawing.length : 1;
      this.onDrawn(this.drawnFraction);
    }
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

  setPaths(source: PathData | null, output: PathData | null, passes: PassModel | null = null): void {
    this.clear();
    this.passes = passes;
    this.screen = {};
    this.screenKey = '';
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
    this.depths = this.levels.length || !main ? this.levels : reachedDepths(main.points, main.kinds);
    // With the passes told apart, the slider steps by pass; else by depth.
    this.level = 0;
    this.complete = false;
    this.drawnFraction = 0;
    this.addStock();
    this.addGrid();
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
    if (this.marked) this.mark(this.markedPick);
    if (this.toolAt) this.showTool(this.toolAt);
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
    const { feedPos, feedCol, rapidPos, feedSegments, rapidSegments } = path.draw ?? drawBuffers(path, this.deepest, lightScheme());
    const neutral = which === 'source';
    const feedMaterial = new THREE.LineBasicMaterial({ vertexColors: true, transparent: neutral, opacity: neutral ? 0.9 : 1 });
    const size = this.box.getSize(new THREE.Vector3()).length() || 1;
    const rapidMaterial = new THREE.LineDashedMaterial({
      color: themeColour('--rapid', '#8a8f98'), dashSize: size / 150, gapSize: size / 150, transparent: true, opacity: 0.85,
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
    return { path, group, pieces, feedSegments, rapidSegments, visible: new Uint8Array(path.kinds.length).fill(1) };
  }

  // A grid on Z 0 over the programs and the origin, in steps of 1, 2 or 5
  // times a power of ten, with the X, Y and Z axes from the origin.
  private addGrid(): void {
    for (const child of this.grid.children) (child as THREE.LineSegments).geometry?.dispose();
    this.grid.clear();
    this.gridStep = 0;
    if (this.box.isEmpty()) return;
    const lo = new THREE.Vector2(Math.min(0, this.box.min.x), Math.min(0, this.box.min.y));
    const hi = new THREE.Vector2(Math.max(0, this.box.max.x), Math.max(0, this.box.max.y));
    const span = Math.max(hi.x - lo.x, hi.y - lo.y, 1e-3);
    const raw = span / 12, power = 10 ** Math.floor(Math.log10(raw));
    const step = [1, 2, 5, 10].map((k) => k * power).find((k) => k >= raw) ?? 10 * power;
    this.gridStep = step;
    const x0 = Math.floor(lo.x / step) * step, x1 = Math.ceil(hi.x / step) * step;
    const y0 = Math.floor(lo.y / step) * step, y1 = Math.ceil(hi.y / step) * step;
    const points: number[] = [];
    for (let x = x0; x <= x1 + step / 2; x += step) points.push(x, y0, 0, x, y1, 0);
    for (let y = y0; y <= y1 + step / 2; y += step) points.push(x0, y, 0, x1, y, 0);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
    const lines = new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: themeColour('--line', '#d5dade'), transparent: true, opacity: 0.7 }));
    lines.renderOrder = -1;
    this.grid.add(lines);
    const axes = new THREE.AxesHelper(step);
    this.grid.add(axes);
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

  showRapids(on: boolean): void {
    this.rapidsShown = on;
    this.requestFrame();
  }

  showStock(on: boolean): void {
    this.stockShown = on;
    this.requestFrame();
  }

  // How far the camera is from what it looks at.
  get distance(): number {
    const d = this.camera.position.distanceTo(this.controls.target);
    return this.camera === this.orthographic ? d / this.orthographic.zoom : d;
  }

  // Zooms by a factor: under 1 nearer, over 1 farther.
  zoom(factor: number): void {
    const target = this.controls.target;
    if (this.camera === this.orthographic) {
      this.orthographic.zoom /= factor;
      this.orthographic.updateProjectionMatrix();
    } else {
      this.camera.position.sub(target).multiplyScalar(factor).add(target);
    }
    this.controls.update();
    this.requestFrame();
  }

  // The colours of the depths drawn: each pass level's, and the stock top's
  // and above.
  legend(): { z: number | null; colour: string }[] {
    if (this.box.isEmpty()) return [];
    const light = lightScheme();
    const entries = [{ z: 0 as number | null, colour: cssColour(depthColour(0, this.deepest, light)) }];
    for (const z of this.levels) entries.push({ z, colour: cssColour(depthColour(z, this.deepest, light)) });
    return entries;
  }

  show(shown: Shown): void {
    this.shown = shown;
    this.applyShown();
  }

  // The depths the Passes slider steps through where the passes are not
  // told apart: the levels the feed moves run at below Z 0, or where none
  // runs level (drilling cycles) the depths the moves reach.
  get depthSteps(): number[] {
    return this.depths;
  }

  get byPass(): boolean {
    return !!this.passes;
  }

  // Passes: 0 all, k the k-th pass alone (in the source, its cut), or where
  // the passes are not told apart the k-th depth below Z 0: the moves whose
  // lowest point lies at that depth or between it and the one above (the
  // plunges and ramps down to it).
  setLevel(k: number): void {
    this.level = k;
    this.applyShown();
  }

  private applyShown(): void {
    const eps = 1e-4;
    const k = this.level;
    const upper = k > 0 ? (k > 1 ? this.depths[k - 2] - eps : -eps) : Infinity;
    const lower = k > 0 ? this.depths[k - 1] - eps : -Infinity;
    const passes = this.passes;
    const both = this.shown === 'both' && !!this.drawn.output;
    for (const which of ['source', 'output'] as Which[]) {
      const d = this.drawn[which];
      if (!d) continue;
      const visible = this.shown === 'both' || this.shown === which || !this.drawn[this.shown as Which];
      d.group.visible = visible;
      // The source in a colour of its own beside the output, in the depth
      // colours alone.
      const mat = d.pieces.find((p) => p.userData.kind === 'feed')?.material as THREE.LineBasicMaterial | undefined;
      if (mat && which === 'source' && mat.vertexColors === both) {
        mat.vertexColors = !both;
        mat.color = both ? themeColour('--source', '#7a3fd0') : new THREE.Color(0xffffff);
        mat.needsUpdate = true;
      }
      const p = d.path.points;
      const shownHere = (seg: number): boolean => {
        if (k === 0) return true;
        if (passes) return which === 'output' ? passes.passOf[seg] === k : passes.sourceCutOf[seg] === passes.passCut[k];
        const z = Math.min(p[6 * seg + 2], p[6 * seg + 5]);
        return z >= lower && z < upper;
      };
      if (k === 0) d.visible.fill(1);
      else for (let seg = 0; seg < d.visible.length; seg++) d.visible[seg] = shownHere(seg) ? 1 : 0;
      for (const lines of d.pieces) {
        const geometry = lines.geometry;
        if (k === 0) {
          geometry.setIndex(null);
          continue;
        }
        const n = geometry.getAttribute('position').count / 2;
        const { kind, offset } = lines.userData as { kind: string; offset: number };
        const segments = kind === 'feed' ? d.feedSegments : d.rapidSegments;
        const index = new Uint32Array(2 * n);
        let m = 0;
        for (let s = 0; s < n; s++) {
          if (d.visible[segments[offset + s]]) {
            index[m++] = 2 * s;
            index[m++] = 2 * s + 1;
          }
        }
        geometry.setIndex(new THREE.BufferAttribute(index.slice(0, m), 1));
      }
    }
    this.requestFrame();
  }

  private fitOrthographic(): void {
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    const o = this.orthographic, half = this.orthoHalf;
    o.left = (-half * w) / h;
    o.right = (half * w) / h;
    o.top = half;
    o.bottom = -half;
    o.updateProjectionMatrix();
  }

  // The programs' extents, or null when nothing is drawn.
  get extents(): { min: THREE.Vector3; max: THREE.Vector3 } | null {
    return this.box.isEmpty() ? null : { min: this.box.min.clone(), max: this.box.max.clone() };
  }

  // Which projection the view shows.
  get orthographicView(): boolean {
    return this.camera === this.orthographic;
  }

  setView(view: ViewName): void {
    const box = this.drawnBox();
    const centre = box.isEmpty() ? new THREE.Vector3() : box.getCenter(new THREE.Vector3());
    const radius = box.isEmpty() ? 10 : Math.max(1, box.getSize(new THREE.Vector3()).length() / 2);
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.perspective.fov / 2)) * 1.05;
    if (view !== 'fit') {
      const camera = view === 'iso' ? this.perspective : this.orthographic;
      if (camera !== this.camera) {
        camera.position.copy(this.camera.position);
        this.camera = camera;
        this.controls.object = camera;
        this.screenKey = '';
      }
    }
    if (this.camera === this.orthographic) {
      this.orthoHalf = radius * 1.05;
      this.orthographic.zoom = 1;
      this.fitOrthographic();
    }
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

  // The segments of the move a segment is part of: an arc's or a helix's
  // all, a straight move's one.
  moveOf(which: Which, segment: number): { first: number; last: number } {
    const lines = this.drawn[which]?.path.lines;
    if (!lines) return { first: segment, last: segment };
    let first = segment, last = segment;
    while (first > 0 && lines[first - 1] === lines[segment]) first--;
    while (last + 1 < lines.length && lines[last + 1] === lines[segment]) last++;
    return { first, last };
  }

  // Marks a picked move, whole, or nothing.
  mark(pick: Pick | null): void {
    const d = pick && this.drawn[pick.which];
    if (!pick || !d) {
      this.marked = false;
    } else {
      const { first, last } = this.moveOf(pick.which, pick.segment);
      const pts = d.path.points.slice(6 * first, 6 * (last + 1));
      for (let i = 2; i < pts.length; i += 3) pts[i] *= this.zScale;
      const geometry = new LineSegmentsGeometry();
      geometry.setPositions(pts);
      this.marker.geometry.dispose();
      this.marker.geometry = geometry;
      this.marked = true;
      this.markedPick = pick;
    }
    this.requestOverlay();
  }
  private markedPick: Pick | null = null;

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

  // Every point of the programs where it shows in the canvas, in its
  // pixels; worked out again only when the camera or the size has changed.
  private screenPoints(which: Which): Float32Array {
    const w = this.renderer.domElement.clientWidth, h = this.renderer.domElement.clientHeight;
    this.camera.updateMatrixWorld();
    const m = new THREE.Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse).multiply(this.content.matrixWorld);
    const key = `${m.elements.join(',')};${w};${h}`;
    if (key !== this.screenKey) {
      this.screen = {};
      this.screenKey = key;
    }
    const known = this.screen[which];
    if (known) return known;
    const p = this.drawn[which]!.path.points, e = m.elements;
    const out = new Float32Array((p.length / 3) * 2);
    for (let i = 0, j = 0; i < p.length; i += 3, j += 2) {
      const x = p[i], y = p[i + 1], z = p[i + 2];
      const cw = e[3] * x + e[7] * y + e[11] * z + e[15];
      if (cw <= 0) {
        out[j] = out[j + 1] = NaN;
        continue;
      }
      out[j] = ((e[0] * x + e[4] * y + e[8] * z + e[12]) / cw + 1) * 0.5 * w;
      out[j + 1] = (1 - (e[1] * x + e[5] * y + e[9] * z + e[13]) / cw) * 0.5 * h;
    }
    this.screen[which] = out;
    return out;
  }

  // The move drawn nearest the pointer on the screen, within a few pixels;
  // a feed move below Z 0 before any other as near, and of those the
  // deepest, so that a pass under another or a cut under a rapid is found.
  pickAt(clientX: number, clientY: number, reach = 10): Pick | null {
    const rect = this.renderer.domElement.getBoundingClientRect();
    const px = clientX - rect.left, py = clientY - rect.top;
    let best: Pick | null = null, bestScore = Infinity;
    const preferred = 3; // pixels a feed move below Z 0 wins by
    for (const which of ['output', 'source'] as Which[]) {
      const d = this.drawn[which];
      if (!d || !d.group.visible) continue;
      const sp = this.screenPoints(which), p = d.path.points, kinds = d.path.kinds, visible = d.visible;
      for (let s = 0; s < kinds.length; s++) {
        if (!visible[s] || (!this.rapidsShown && kinds[s] === 0)) continue;
        const ax = sp[4 * s], ay = sp[4 * s + 1], bx = sp[4 * s + 2], by = sp[4 * s + 3];
        if ((ax < px - reach && bx < px - reach) || (ax > px + reach && bx > px + reach) ||
            (ay < py - reach && by < py - reach) || (ay > py + reach && by > py + reach) || ax !== ax || bx !== bx) continue;
        const dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        const t = l2 > 0 ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / l2)) : 0;
        const dist = Math.hypot(ax + t * dx - px, ay + t * dy - py);
        if (dist > reach) continue;
        const low = Math.min(p[6 * s + 2], p[6 * s + 5]);
        const cutting = kinds[s] === 1 && low < 0;
        const score = dist - (cutting ? preferred : 0) + low * 1e-6;
        if (score < bestScore) {
          bestScore = score;
          best = { which, segment: s, line: d.path.lines[s] };
        }
      }
    }
    return best;
  }

  private listenForPicks(): void {
    const canvas = this.renderer.domElement;
    let queued: PointerEvent | null = null;
    canvas.addEventListener('pointermove', (event) => {
      if (event.buttons || event.pointerType === 'touch') return;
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
        const pick = this.pickAt(e.clientX, e.clientY, e.pointerType === 'touch' ? 24 : 10);
        if (pick) this.onPick(pick, e.offsetX, e.offsetY);
      }
      down = null;
    });
  }
}
