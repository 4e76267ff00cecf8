// Start-up of the account area: the login record, the cloud-sync triggers,
// the notice poll and resume listeners, then (once the desktop bridge is
// known) the stored record, the session refresh and the version check.
// The views reach these functions through the actions offered here, the
// page state's storage listener through the cloud-sync seam. Nothing runs
// until the page calls startAccount.
import { mLoad, memberLoad, nativeDeviceKeyAsync, refreshSession } from './service-client.js';
import { openAccountPanel, closeAccountPanel, accountPanelOpen, installAccountPanel } from './account-panel.js';
import { cloudSoon } from './cloud-sync.js';
import { updCheck, updBanner, updSkip, noticeLoad, noticeRefreshSoon, noticeMaybePopup, noticeOpen, noticeBanner } from './notices.js';
import { redrawPage } from './page-redraw.js';
import { S, restoreMember, useCloudSoon } from '../calculator/main-state.js';
import { registerLayer } from '../calculator/main-feedback.js';
import { offerActions } from '../calculator/main-component.js';
import { ACTION } from '../calculator/actions.js';
import { waitDesktopBridge } from '../platform/host.js';

function resume() {
  noticeRefreshSoon();
  noticeMaybePopup();
}

function watchResume() {
  window.addEventListener('online', () => { cloudSoon(); resume(); });
  window.addEventListener('focus', resume);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    cloudSoon();
    resume();
  });
}

function pollNotices() {
  noticeLoad();
  const pollMs = Number(window.NOTICE_POLL_MS) > 0 ? Number(window.NOTICE_POLL_MS) : 60000;
  setInterval(() => { if (document.visibilityState === 'visible') noticeLoad(); }, pollMs);
}

async function accountPlatformStart() {
  await waitDesktopBridge();
  if (globalThis.OVDesktop) await nativeDeviceKeyAsync();
  const stored = await memberLoad();
  // A login made while the record was read wins over the stored one.
  if (!(S.member && S.member.at)) restoreMember(stored);
  if (S.member.rt) {
    await refreshSession({ atStart: true });
    if (S.view === 'home') redrawPage();
    cloudSoon();
  } else if (S.member.phone && S.view === 'home') {
    redrawPage();
  }
  await updCheck();
}

export function startAccount() {
  useCloudSoon(cloudSoon);
  offerActions({
    [ACTION.OPEN_ACCOUNT_PANEL]: openAccountPanel, [ACTION.NOTICE_OPEN]: noticeOpen, [ACTION.UPD_BANNER]: updBanner,
    [ACTION.UPD_SKIP]: updSkip, [ACTION.NOTICE_BANNER]: noticeBanner,
  });
  installAccountPanel();
  restoreMember(mLoad() || {});
  registerLayer('account-panel', accountPanelOpen, closeAccountPanel);
  watchResume();
  pollNotices();
  accountPlatformStart();
}
