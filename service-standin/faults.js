// Test-mode fault switches: rules that change how matching requests are
// answered, the clock offset and the request log.
'use strict';

// A rule: {method?, path?, nth?, times?, hang?, delay_ms?, status?, body?,
// bad_json?, short_results?}. `nth` picks the n-th matching request (1-based,
// counted from when the rules were set); `times` bounds how often it applies.
// A status of 400 or more refuses before the service acts; `delay_ms` delays
// the answer of a request that was carried out; `hang` never answers nor acts.
function createFaults() {
  let rules = [];
  let clockOffsetMs = 0;
  const log = [];

  function set(config) {
    const list = Array.isArray(config.rules) ? config.rules : [];
    rules = list.map((r) => ({ rule: Object.assign({}, r), seen: 0, applied: 0 }));
    if (Number.isFinite(config.clock_offset_ms)) clockOffsetMs = config.clock_offset_ms;
  }

  function matches(rule, method, path) {
    return (!rule.method || rule.method === method) && (!rule.path || rule.path === path);
  }

  // The rule that applies to this request, or null; counts the request for every matching rule.
  function pick(method, path) {
    let chosen = null;
    for (const held of rules) {
      if (!matches(held.rule, method, path)) continue;
      held.seen += 1;
      if (chosen) continue;
      if (held.rule.nth && held.seen !== held.rule.nth) continue;
      if (held.rule.times && held.applied >= held.rule.times) continue;
      held.applied += 1;
      chosen = held.rule;
    }
    return chosen;
  }

  return {
    set,
    pick,
    now: () => Date.now() + clockOffsetMs,
    record: (entry) => { log.push(entry); },
    log: () => log.slice(),
    clear: () => { rules = []; clockOffsetMs = 0; log.length = 0; },
  };
}

module.exports = { createFaults };
