// The nesting session's action interface over a live layout and its state.
// The engine runs each action all-or-nothing and keeps the state before a
// change as a numbered step; this side keeps the undo steps (those numbers,
// or snapshot texts a worker or a page change brought) and autosaves the
// draft, where the newest write started decides the save state.
import { Engine } from '../platform/engine-client.js';
import { withDxfDrawing } from './dxf-drawing.js';
import { createActions, quiet, withSetIds } from './nesting-session-actions.js';
import { createDraftSaver } from './nesting-session-draft.js';
import {
  changeBytesOf, dropSteps, isChangeBytes, PACED_BYTES, pushHistory, restoreChangeInPieces, restoreStep,
} from './nesting-session-steps.js';

// Also the checking worker's way to take a layout onto its own handle.
export function restoredFlags(handle, step) {
  return restoreStep(Engine, handle, step);
}

// The session state the parts share: history (undo steps, newest last),
// sourceTags, projectImported, autoRan (the flags the engine keeps with the
// layout), and the autosave's lastSaved, pendingSignature, saveRevision,
// saveFailed and saveState.
function initState(state) {
  if (!Array.isArray(state.history)) state.history = [];
  if (!(state.sourceTags instanceof Set)) state.sourceTags = new Set(state.sourceTags || []);
  state.projectImported = state.projectImported === true;
  state.autoRan = state.autoRan === true;
  if (state.lastSaved === undefined) state.lastSaved = null;
  if (state.pendingSignature === undefined) state.pendingSignature = null;
  if (!Number.isInteger(state.saveRevision)) state.saveRevision = 0;
  state.saveFailed = state.saveFailed === true;
}

function flagsOf(state) {
  return { sourceTags: [...state.sourceTags], projectImported: state.projectImported, autoRan: state.autoRan };
}

function takeFlags(state, f) {
  state.sourceTags.clear();
  for (const t of f.sourceTags) state.sourceTags.add(t);
  state.projectImported = f.projectImported;
  state.autoRan = f.autoRan;
}

function create(options) {
  const o = options || {};
  const repository = o.repository;
  if (!repository) throw new Error('排版工程仓储未提供');
  const layout = o.layout;
  const state = o.session || {};
  const tag = o.sourceTag;
  initState(state);
  const engine = Engine;
  const flags = () => flagsOf(state);
  const keep = (step) => pushHistory(engine, state, step);

  const { rememberLayout, takeDraftTexts } = createDraftSaver(state, {
    engine, repository, layout, tag, flags,
    onSaveStatus: quiet(typeof o.onSaveStatus === 'function' ? o.onSaveStatus : () => {}),
    onSaveError: quiet(typeof o.onSaveError === 'function' ? o.onSaveError : () => {}),
    // A session whose steps another side keeps (a worker's) writes no draft:
    // writing one serialized the whole layout after every action.
    autosaves: o.autosave !== false,
  });
  const { act, actRanked, laneCount } = createActions({
    engine, layout, model: o.model, flags, takeFlags: (f) => takeFlags(state, f), pushHistory: keep, rememberLayout,
    withDxfDrawing,
  });

  // A step: the engine's number for it, or a snapshot text.
  function restore(step) {
    try {
      takeFlags(state, restoreStep(engine, layout.handle, step));
    } finally {
      if (typeof layout.changed === 'function') layout.changed();
    }
  }

  // The same, a large change's geometry read a piece at a time, between() awaited between pieces.
  async function restoreInPieces(step, between) {
    if (!isChangeBytes(step) || step.bytes.length <= PACED_BYTES) {
      restore(step);
      return;
    }
    try {
      takeFlags(state, await restoreChangeInPieces(engine, layout.handle, step, between));
    } finally {
      if (typeof layout.changed === 'function') layout.changed();
    }
  }

  function undo() {
    if (state.history.length === 0) return false;
    restore(state.history[state.history.length - 1]);
    dropSteps(engine, [state.history.pop()]);
    rememberLayout();
    return true;
  }

  function readLast() {
    const draft = repository.readDraft(tag);
    return draft || null;
  }

  const snapshot = () => engine.callText('session.snapshot', { layout: layout.handle, flags: flags() });

  // The state now as an undo step the engine keeps (for pushHistory).
  const keepStep = () => engine.call('session.keep', { layout: layout.handle, flags: flags() });

  // The snapshot text less the geometry shared with a numbered step: what
  // a layout in the state of that step restores to this one.
  const changeSince = (step) => engine.callText('session.changeText', { layout: layout.handle, flags: flags(), step });
  // The same with the new geometry as numbers, for the page's engine to copy.
  const changeBytesSince = (step) => changeBytesOf(engine, layout.handle, flags(), step);
  // The whole layout in that form, every part with its geometry: it restores into a layout in any state.
  const snapshotBytes = () => changeBytesOf(engine, layout.handle, flags(), null);

  // A change of the page's own: all-or-nothing and one undo step, like an action.
  function transact(change) {
    const before = snapshot();
    let answer;
    try {
      answer = change();
    } catch (e) {
      restore(before);
      throw e;
    }
    if (snapshot() !== before) {
      keep(before);
      rememberLayout();
    }
    return answer;
  }

  const dropStep = (step) => dropSteps(engine, [step]);

  return Object.freeze({
    act, actRanked, laneCount, withSetIds, undo, readLast, rememberLayout, transact, snapshot, restore, restoreInPieces,
    pushHistory: keep, keepStep, changeSince, changeBytesSince, snapshotBytes, dropStep, takeDraftTexts,
  });
}

const OVNestingSession = Object.freeze({ create });
export { OVNestingSession };
