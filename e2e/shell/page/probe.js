// Watches the policy and reports a page whose inline script never ran.
window.__violations = [];
window.addEventListener('securitypolicyviolation', (e) => {
  window.__violations.push({ directive: e.violatedDirective, blocked: e.blockedURI });
});
window.addEventListener('load', () => setTimeout(() => {
  if (window.__inlineRan) return;
  window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify({
    page: location.pathname, inlineRan: false, violations: window.__violations, done: true,
  }));
}, 500));
