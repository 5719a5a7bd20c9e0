// The site's service worker: it keeps the site's own files (the page and
// its modules, the three programs, the viewer and the thumbnail module) in
// a cache named after the build, so that after one visit all of it works
// without a network. A new build is a new worker (its name and its list of
// files differ): it fills a cache of its own beside the old one and waits
// until the page takes it (the page's "reload" of a new version) or no
// page uses the old one any more; then the old caches go.
//
// It keeps nothing but the files listed here, fetched from this site:
// nothing a user made (the parameter file stays in the page's storage) and
// nothing of another site goes into its cache.
//
// tools/make-site.js writes the build's name and the site's files in below.
'use strict';

const VERSION = '@VERSION@';
const FILES = ['@FILES@'];

const PREFIX = 'morvanel-site-';
const CACHE = PREFIX + VERSION;
// The page is kept under the folder's address; the addresses that open it
// (index.html, and any query: ?program=en, a shared picture's #r=...) get it.
const scope = new URL('./', self.location.href);
const page = new URL('index.html', scope);
const kept = new Set(FILES.map((f) => new URL(f, scope).href));

// One file of the site, straight from the site (past the browser's HTTP
// cache, so that the new cache holds the new build). A host that got
// there by a redirect gives a response a page cannot be opened with: it is
// kept as a plain copy.
async function keep(cache, file) {
  const url = new URL(file, scope);
  const response = await fetch(new Request(url, { cache: 'no-cache' }));
  if (!response.ok) throw new Error(url.href + ': ' + response.status);
  if (!response.redirected) return cache.put(url, response);
  const { status, statusText, headers } = response;
  return cache.put(url, new Response(await response.blob(), { status, statusText, headers }));
}

self.addEventListener('install', (event) => {
  // A file that cannot be had fails the install: a new worker never takes
  // over with part of its build.
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all(FILES.map((f) => keep(cache, f)))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page asks a waiting new version to take over.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// The cache's address for a request of one of the site's files, or null.
function keptAs(request) {
  if (request.method !== 'GET' || request.headers.has('range')) return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return null;
  const path = url.origin + url.pathname;
  if (request.mode === 'navigate' && (path === scope.href || path === page.href)) return scope.href;
  if (url.search !== '') return null;
  return kept.has(url.href) ? url.href : null;
}

self.addEventListener('fetch', (event) => {
  const key = keptAs(event.request);
  if (key === null) return; // the network, as without a worker
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(key)) || fetch(event.request);
  })());
});
