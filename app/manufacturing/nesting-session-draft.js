// The session's autosave of its draft: where the newest write started
// decides the save state. Works on the session state (lastSaved,
// pendingSignature, saveRevision, saveFailed, saveState) it is handed.

// The engine's draft pieces: a line of JSON, then the texts it sends, each
// as it is (a new large part's text is tens of megabytes, never parsed as JSON).
export function draftPieces(engine, args) {
  const text = engine.callText('session.draftPieces', args);
  const cut = text.indexOf('\n');
  const line = text.slice(0, cut);
  const d = JSON.parse(line);
  const fragments = new Map();
  let at = cut + 1;
  for (const [n, length] of d.sent) {
    fragments.set(Number(n), text.slice(at, at + length));
    at += length;
  }
  // The line's keys come sorted, "sent" last: what stands before it names
  // the record (head, pieces, end) whatever the page already had.
  const record = line.slice(0, line.lastIndexOf(',"sent":['));
  return { head: d.head, pieces: d.pieces, end: d.end, fragments, record };
}

const fragmentText = (f) => (typeof f === 'string' ? f : new TextDecoder().decode(f.bytes));

// Draft texts another engine wrote, as UTF-8 bytes (a line [[id, entities
// length, dxf length, entities bytes, dxf bytes]], then the texts): by id,
// each part's two texts as {bytes, length}; null when the bytes do not add up.
export function sentDraftTexts(sent) {
  const bytes = ArrayBuffer.isView(sent) ? new Uint8Array(sent.buffer, sent.byteOffset, sent.byteLength) : null;
  const cut = bytes ? bytes.indexOf(10) : -1;
  if (cut < 0) return null;
  const given = JSON.parse(new TextDecoder().decode(bytes.subarray(0, cut)));
  const texts = new Map();
  let at = cut + 1;
  const next = (size, length) => {
    const fragment = { bytes: bytes.subarray(at, at + size), length };
    at += size;
    return fragment;
  };
  for (const [id, entities, dxf, entitiesBytes, dxfBytes] of given) texts.set(id, [next(entitiesBytes, entities), next(dxfBytes, dxf)]);
  return at === bytes.length ? { given, texts } : null;
}

function saveStates(state, onSaveStatus, onSaveError) {
  return {
    saved(signature) {
      state.lastSaved = signature;
      state.saveFailed = false;
      state.saveState = 'saved';
      onSaveStatus('saved');
    },
    failed(error) {
      state.saveState = 'failed';
      onSaveStatus('failed');
      if (!state.saveFailed) {
        state.saveFailed = true;
        onSaveError(error);
      }
    },
    // A write that fails before it starts is still the newest word on the draft.
    settledNewest() {
      state.saveRevision += 1;
      state.pendingSignature = null;
    },
    // Equal to the newest write started, while it is pending or after it
    // was stored: an older stored text never counts, a newer one may be on its way.
    alreadyWritten(signature) {
      if (state.pendingSignature !== null) return signature === state.pendingSignature;
      return state.saveState === 'saved' && signature === state.lastSaved;
    },
  };
}

// deps: engine, repository, layout, tag, flags() → the session's flags,
// onSaveStatus, onSaveError (both never throw), autosaves.
export function createDraftSaver(state, deps) {
  const { engine, repository, layout, tag } = deps;
  const marks = saveStates(state, deps.onSaveStatus, deps.onSaveError);
  // The draft's large texts (each part's geometry, escaped as the record
  // holds it) by the engine's number for them: after a move the engine sends
  // only what changed, and the record is joined here. A text a worker wrote
  // is kept as {bytes, length}: its UTF-8 bytes and its length as a string.
  let fragments = new Map();

  function draftTail() {
    const have = {};
    for (const [n, text] of fragments) have[n] = text.length;
    const d = draftPieces(engine, { layout: layout.handle, flags: deps.flags(), have });
    const next = new Map();
    for (const p of d.pieces) {
      if (typeof p !== 'number') continue;
      next.set(p, d.fragments.has(p) ? d.fragments.get(p) : fragments.get(p));
    }
    fragments = next;
    // The pieces name their texts: equal pieces are an equal record.
    return { signature: d.record, d, textOf: (n) => next.get(n) };
  }

  // Parts among the sent texts this layout now holds are named by the
  // engine's numbers and never written again here; bytes that do not add
  // up are left alone, and the next save writes its own.
  function takeDraftTexts(sent) {
    const taken = sentDraftTexts(sent);
    if (!taken) return;
    for (const [id, entities, dxf] of engine.call('session.takeDraftTexts', { layout: layout.handle, parts: taken.given })) {
      fragments.set(entities, taken.texts.get(id)[0]);
      fragments.set(dxf, taken.texts.get(id)[1]);
    }
  }

  function draftOf(data, tags) {
    const counts = engine.callExact('session.draftCounts', { handle: layout.handle });
    return {
      tag, at: Date.now(), parts: counts.parts, waiting: counts.waiting, stock: counts.stock,
      sourceTags: tags, autoRan: state.autoRan === true, data,
    };
  }

  // A store that takes record text gets the engine's own: the project text
  // crosses the boundary once and is never escaped again on this side. The
  // store makes the record when it commits, after the change has returned:
  // as runs of text and numbered large texts, or joined into one text.
  function draftWrite() {
    if (typeof repository.writeDraftText === 'function') {
      const { signature, d, textOf } = draftTail();
      let at = null;
      const runs = () => {
        if (at === null) at = Date.now();
        return ['{"tag":' + JSON.stringify(tag) + ',"at":' + at + d.head, ...d.pieces, d.end];
      };
      const text = () => runs().map((r) => (typeof r === 'number' ? fragmentText(textOf(r)) : r)).join('');
      // The store is handed a taken text as its bytes (see takeDraftTexts).
      const contentOf = (n) => { const f = textOf(n); return typeof f === 'string' ? f : f.bytes; };
      return { signature: tag + '\n' + signature, write: () => repository.writeDraftText(tag, Object.assign(text, { runs, textOf: contentOf })) };
    }
    const data = layout.serialize();
    const tags = [...state.sourceTags];
    return {
      signature: JSON.stringify([tag, data, tags, state.autoRan === true]),
      write: () => repository.writeDraft(draftOf(data, tags)),
    };
  }

  // The write started as the newest; its answer counts only while it still is.
  function started(signature, pending) {
    const revision = ++state.saveRevision;
    if (!pending || typeof pending.then !== 'function') {
      state.pendingSignature = null;
      marks.saved(signature);
      return undefined;
    }
    state.pendingSignature = signature;
    const newest = () => state.saveRevision === revision;
    return Promise.resolve(pending).then(() => {
      if (!newest()) return;
      state.pendingSignature = null;
      marks.saved(signature);
    }, (e) => {
      if (!newest()) return;
      state.pendingSignature = null;
      marks.failed(e);
    });
  }

  // Settles once the draft's write has (undefined when nothing was written
  // or the store answered at once); never rejects.
  function rememberLayout() {
    if (!deps.autosaves) return undefined;
    let signature;
    let write;
    try {
      ({ signature, write } = draftWrite());
      if (marks.alreadyWritten(signature)) return undefined;
    } catch (e) {
      marks.settledNewest();
      marks.failed(e);
      return undefined;
    }
    state.saveState = 'saving';
    deps.onSaveStatus('saving');
    let pending;
    try {
      pending = write();
    } catch (e) {
      marks.settledNewest();
      marks.failed(e);
      return undefined;
    }
    return started(signature, pending);
  }

  return { rememberLayout, takeDraftTexts };
}
