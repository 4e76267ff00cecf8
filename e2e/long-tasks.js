// The page's long tasks over a stretch of a check, collected inside the page
// by one pending evaluation (no name left on the page): watch, act, then end
// for the durations in ms of every task over 50 ms.
'use strict';

const END = 'long-task-watch-end';

async function watchLongTasks(page) {
  const seen = page.evaluate((end) => new Promise((resolve) => {
    const durations = [];
    const take = (entries) => { for (const e of entries) durations.push(Math.round(e.duration)); };
    const observer = new PerformanceObserver((list) => take(list.getEntries()));
    observer.observe({ type: 'longtask' });
    document.addEventListener(end, () => {
      take(observer.takeRecords());
      observer.disconnect();
      resolve(durations);
    }, { once: true });
  }), END);
  // evaluations run in order: the observer is on once this one answers
  await page.evaluate(() => true);
  return {
    end: async () => {
      await page.evaluate((end) => document.dispatchEvent(new Event(end)), END);
      return seen;
    },
  };
}

module.exports = { watchLongTasks };
