// The kernel's mathematical aliases, and the page's reach to the kernel's
// geometry helpers (computed by the engine).
import { Engine } from './engine-client.js';

export const PI = Math.PI;
export const sin = Math.sin;
export const cos = Math.cos;
export const hypot = Math.hypot;
export const abs = Math.abs;
export const min = Math.min;
export const max = Math.max;
export const round = Math.round;
export const RAD = Math.PI / 180;
export const cosd = (d) => Math.cos(d * Math.PI / 180);
export const range = (n) => Array.from({ length: Math.max(0, n | 0) }, (_, i) => i);

// Shared geometry helpers, computed by the engine so the page and the engine
// agree to the last bit. Available once Engine.ready has settled.
const helper = (fn) => (...args) => Engine.call('kernel.helper', { fn, args });
export const polyArea = helper('polyArea');
export const bboxOf = helper('bboxOf');
export const dedupe = helper('dedupe');
export const cutPolyline = helper('cutPolyline');
export const lineHit = helper('lineHit');
export const placeTri = helper('placeTri');
export const vMark = helper('vMark');
export const lapWrapValue = helper('lapWrapValue');
export const seqSide = helper('seqSide');
export const seqTop = helper('seqTop');
export const seqEnd = helper('seqEnd');
export const stadiumSeq = helper('stadiumSeq');
