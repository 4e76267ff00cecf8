// Page start-up: wait for the engine, then show that it answers.
(function () {
  'use strict';
  const status = document.getElementById('engine-status');
  Engine.ready
    .then(() => {
      const answer = Engine.call('ping', { from: 'page' });
      status.textContent = '计算引擎就绪：' + answer.engine;
      document.documentElement.dataset.engine = 'ready';
    })
    .catch((err) => {
      status.textContent = err.message;
      document.documentElement.dataset.engine = 'failed';
    });
})();
