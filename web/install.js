// What makes the page an app that a browser installs: the manifest in the
// program's language (the Dutch one, the default, for the start page and
// the Dutch and classic programs).
import { language } from './words.js';

if (language === 'en') {
  const manifest = /** @type {HTMLLinkElement | null} */ (document.querySelector('link[rel="manifest"]'));
  if (manifest) manifest.href = 'manifest-en.webmanifest';
}
