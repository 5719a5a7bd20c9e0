// The parts of the emscripten modules the page uses, and what the page
// puts on the window for the tests.

interface MorvanelFS {
  mkdir(path: string): void;
  mount(type: unknown, options: object, mountpoint: string): void;
  chdir(path: string): void;
  readFile(path: string): Uint8Array;
  writeFile(path: string, data: Uint8Array | string, options?: object): void;
  unlink(path: string): void;
  analyzePath(path: string): { exists: boolean };
  syncfs(populate: boolean, callback: (err: Error | null) => void): void;
  close(stream: { path: string; flags: number }): void;
  filesystems: { IDBFS: unknown; MEMFS: unknown };
}

interface MorvanelModule {
  FS: MorvanelFS;
  HEAPU8: Uint8Array;
  HEAPU32: Uint32Array;
  callMain(args: string[]): number;
  ccall(name: string, returns: string | null, types: string[], args: unknown[]): any;
  UTF8ToString(pointer: number): string;
  _mv_web_frame(): number;
  _mv_web_save_picture(): number;
  _mv_web_check_last(): number;
  _mv_web_check_problem(): number;
}

type MorvanelFactory = (options: object) => Promise<MorvanelModule>;

interface Window {
  createMorvanel: MorvanelFactory;
  createMorvanelViewer: MorvanelFactory;
  morvanelPage: import('./page-state.js').PageState;
  morvanelGallery: object;
}
