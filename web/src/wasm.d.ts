// The WebAssembly module built by the `web` preset (web/wasm/KestrowWeb.cc).
declare module '@kestrow-wasm/kestrow-web.mjs' {
  export interface KestrowModule {
    HEAPU8: Uint8Array;
    HEAPU32: Uint32Array;
    HEAPF32: Float32Array;
    UTF8ToString(ptr: number): string;
    _malloc(size: number): number;
    _free(ptr: number): void;
    _KwMaxStep(text: number, size: number): number;
    _KwConvert(source: number, size: number, step: number, stepSize: number, rules: number, cutter: number, cutterSize: number): number;
    _KwOutputSize(): number;
    _KwOutputPieces(): number;
    _KwOutputPiece(i: number): number;
    _KwOutputPieceSize(i: number): number;
    _KwReport(): number;
    _KwReleaseOutput(): void;
    _KwToolpath(source: number, size: number): number;
    _KwPathPoints(): number;
    _KwPathLines(): number;
    _KwPathKinds(): number;
    _KwPathInfo(): number;
    _KwReleasePath(): void;
    _KwStock(source: number, size: number, output: number, outputSize: number, cutter: number, cutterSize: number): number;
    _KwStockSource(): number;
    _KwStockOutput(): number;
    _KwStockInfo(): number;
    _KwReleaseStock(): void;
  }
  const factory: (options: {
    wasmBinary: Uint8Array;
    onProgress?: (fraction: number) => void;
    print?: (text: string) => void;
    printErr?: (text: string) => void;
  }) => Promise<KestrowModule>;
  export default factory;
}

declare module '@kestrow-wasm/kestrow-web.wasm?url' {
  const url: string;
  export default url;
}
