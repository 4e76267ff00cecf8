// A worker's result taken in as the live layout: one undo step, one
// autosave, and the preview's checks as the worker computed them.
import { noteOffered } from '../platform/record-writer.js';
import { checksRead } from './nesting-checks-pieces.js';

// A task of its own, so the page paints and answers between two pieces of work.
export const nextTask = () => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    resolve();
  };
  channel.port2.postMessage(null);
});

// Texts the worker offered the record writer itself are named to it, not sent.
function takeDraftTexts(session, result, args) {
  if (result.draftTextsOffered === true) noteOffered(result.draftTexts, args && args.draftPort);
  session.takeDraftTexts(result.draftTexts);
}

// The steps that ready the next render, a task each. The change is already
// the live layout: a step that fails leaves its piece to the render.
async function readied(prepare) {
  try {
    for (const step of prepare ? prepare() : []) {
      await nextTask();
      step();
    }
  } catch (_) {
    // the render computes what the step could not, and says why
  }
}

// Each piece has a task of its own: the layout, its draft's write, reading
// the checks, taking them in (the view reads the new layout); the work ends
// once the draft is stored, so a reload right after finds it.
// o: {takePreviews, onChecks, prepare} as createLongWork takes them.
export async function adopt(session, o, result, args) {
  if (!result.changed) return result.answer;
  const before = session.keepStep();
  await session.restoreInPieces(result.snapshot, nextTask);
  if (result.previews && o.takePreviews) o.takePreviews(result.previews);
  session.pushHistory(before);
  if (result.draftTexts) takeDraftTexts(session, result, args);
  await nextTask();
  const saving = session.rememberLayout();
  await nextTask();
  const checks = await checksRead(result.checks, nextTask);
  await nextTask();
  if (checks && o.onChecks) o.onChecks(checks);
  await readied(o.prepare);
  await nextTask();
  await saving;
  return result.answer;
}
