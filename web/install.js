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
      takingOver = true;
      worker.postMessage('take-over');
    },
  }]);
}

/** @param {ServiceWorkerRegistration} registration */
function watch(registration) {
  // Only a worker that comes while another one serves this page is a new
  // version; the first one just fills its cache.
  if (registration.waiting && navigator.serviceWorker.controller) offer(registration.waiting);
  registration.addEventListener('updatefound', () => {
    const worker = registration.installing;
    if (!worker) return;
    worker.addEventListener('statechange', () => {
      if (worker.state === 'installed' && navigator.serviceWorker.controller) offer(worker);
    });
  });
}

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (takingOver) location.reload();
  });
  // Without the worker (a browser that refuses it) the page works as ever,
  // online only.
  navigator.serviceWorker.register('service-worker.js').then(watch, () => {});
}
