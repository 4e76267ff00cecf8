// The nesting panel's own confirmation: one question at a time, laid over
// the panel; a newer question or the panel's close answers the open one "no".

let ASK = null;

export function nestAsk(message, options) {
  const o = options || {};
  if (ASK) ASK.answer(false);
  return new Promise((resolve) => {
    const layer = document.createElement('div');
    layer.className = 'nestask';
    layer.innerHTML = '<div class="nestask-box" role="dialog" aria-modal="true"><p></p><div class="nest-row">'
      + '<button type="button" class="nest-primary" data-ask="ok"></button><button type="button" data-ask="cancel"></button></div></div>';
    layer.querySelector('p').textContent = String(message);
    layer.querySelector('[data-ask="ok"]').textContent = o.ok || '继续';
    layer.querySelector('[data-ask="cancel"]').textContent = o.cancel || '取消';
    const answer = (yes) => {
      if (ASK && ASK.layer === layer) ASK = null;
      layer.remove();
      resolve(yes);
    };
    layer.addEventListener('click', (ev) => {
      const b = ev.target.closest && ev.target.closest('[data-ask]');
      if (b) answer(b.getAttribute('data-ask') === 'ok');
    });
    ASK = { layer, answer };
    document.body.appendChild(layer);
    layer.querySelector('[data-ask="ok"]').focus();
  });
}

export const askOpen = () => ASK !== null;

export function dismissAsk() {
  if (ASK) ASK.answer(false);
}
