// The program's tones through Web Audio, as square waves with short ramps.
import { page } from './page-state.js';

const PEAK = 0.15;
const RAMP_SECONDS = 0.002;
const LEAD_SECONDS = 0.02;

/**
 * One tone as the program queues it: its run of notes, its offset from the
 * run's start and its sounding length in seconds.
 * @typedef {object} Tone
 * @property {number} run
 * @property {number} hz
 * @property {number} offset
 * @property {number} sound
 * @property {number} divisor
 * @property {number} soundTicks
 * @property {number} silentTicks
 */

/** @type {AudioContext | null} */
let context = null;
let currentRun = 0;
let runStartFrame = 0;

// Browsers start sound only after a user gesture: the first key.
export function startSound() {
  try {
    if (!context) context = new AudioContext();
    if (context.state === 'suspended') context.resume().catch(() => {});
  } catch {
    context = null;
  }
}

/**
 * A note of a run: the run starts when its first note arrives; every note's
 * edges are whole sample frames counted from the run's start, so the
 * rounding of one note never shifts the next.
 * @param {Tone} t
 */
export function schedule(t) {
  const ctx = context;
  if (!ctx || ctx.state !== 'running') return;
  const rate = ctx.sampleRate;
  if (t.run !== currentRun) {
    currentRun = t.run;
    runStartFrame = Math.ceil((ctx.currentTime + LEAD_SECONDS) * rate);
  }
  if (!(t.hz > 0 && t.hz < 0.45 * rate) || t.sound <= 0) return; // a rest, or above hearing
  const start = (runStartFrame + Math.round(t.offset * rate)) / rate;
  const end = (runStartFrame + Math.round((t.offset + t.sound) * rate)) / rate;
  const osc = new OscillatorNode(ctx, { type: 'square', frequency: t.hz });
  const gain = new GainNode(ctx, { gain: 0 });
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(PEAK, start + RAMP_SECONDS);
  gain.gain.setValueAtTime(PEAK, end);
  gain.gain.linearRampToValueAtTime(0, end + RAMP_SECONDS);
  osc.connect(gain).connect(ctx.destination);
  osc.start(start);
  osc.stop(end + 2 * RAMP_SECONDS);
  osc.onended = () => {
    osc.disconnect();
    gain.disconnect();
  };
  page.sounded.push({ hz: t.hz, start, end });
}
