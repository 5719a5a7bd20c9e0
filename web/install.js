// What makes the page an app that a browser installs and that works
// without a network: the manifest in the program's language (the Dutch
// one, the default, for the start page and the Dutch and classic
// programs), and the service worker that keeps the site's files. When a
// new build has been fetched while this page runs an older one, the
// notice line says so and offers to take it.
import { noticeWithButtons } from './bar.js';
import { language, words } from './words.js';

if (language === 'en') {
  const manifest = /** @type {HTMLLinkElement | null} */ (document.querySelector('link[rel="manifest"]'));
  if (manifest) manifest.href = 'manifest-en.webmanifest';
}

let takingOver = false;

/** @param {ServiceWorker} worker */
function offer(worker) {
  noticeWithButtons(words.newVersion(), [{
    text: words.takeNewVersion(),
    action: () => {
      // Another page of the site may have taken it already.
      if (worker.state === 'activated') {
        location.reload();
        return;
      }
      takingOver = true;
      worker.postMessage('take-over');
    },
  }]);
}

/**
 * A worker being installed is offered once it is in place.
 * @param {ServiceWorker | null} worker
 */
function whenInstalled(worker) {
  if (!worker) return;
  worker.addEventListener('statechange', () => {
    if (worker.state === 'installed' && navigator.serviceWorker.controller) offer(worker);
  });
}

/** @param {ServiceWorkerRegistration} registration */
function watch(registration) {
  // Only a worker that comes while another one serves this page is a new
  // version; the first one just fills its cache. It may be waiting already
  // (found by an earlier page), or be installing since this page's address
  // was asked for, or be found later.
  if (registration.waiting && navigator.serviceWorker.controller) offer(registration.waiting);
  whenInstalled(registration.installing);
  registration.addEventListener('updatefound', () => whenInstalled(registration.installing));
}

if ('serviceWorker' in navigator) {
  // A page that a worker served from its start and gets another one (the
  // new version that this page or another page of the site took) reloads
  // into it, or offers to: what it loads from now on is the new build's.
  const servedFromStart = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (takingOver) location.reload();
    else if (servedFromStart) {
      noticeWithButtons(words.newVersion(), [{ text: words.takeNewVersion(), action: () => location.reload() }]);
    }
  });
  // Without the worker (a browser that refuses it) the page works as ever,
  // online only.
  navigator.serviceWorker.register('service-worker.js').then(watch, () => {});
}
