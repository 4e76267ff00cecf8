// Bridge stand-ins the document panel tests install in the page (each runs in
// the page through page.evaluate, so it must stand alone).
'use strict';

// The desktop bridge: each save answers the next queued answer (a path, ''
// for a cancelled dialog, or a function answering a promise).
function installDesktopSave() {
  window.__saves = [];
  window.__answers = [];
  window.OVDesktop = { saveFile: (name, bytes, mime) => {
    window.__saves.push({ name, bytes, mime });
    const answer = window.__answers.shift();
    return typeof answer === 'function' ? answer() : Promise.resolve(answer);
  } };
}

module.exports = { installDesktopSave };
