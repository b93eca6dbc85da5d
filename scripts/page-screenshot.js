// Takes a picture of an -html page as headless Chromium draws it (puppeteer-core
// from web/node_modules, Debian's chromium found on PATH or in $CHROMIUM):
//
//   node scripts/page-screenshot.js PAGE.html OUT.png
"use strict";
const path = require("path");

const { findChromium, withBrowser } = require(path.join(__dirname, "..", "web", "headless_chromium.js"));

async function main() {
  const [page_path, out] = process.argv.slice(2);
  const chromium = findChromium();
  if (!chromium) throw new Error("no Chromium on PATH (scripts/install-deps.sh installs Debian's chromium)");
  await withBrowser(chromium, async (browser) => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1340, height: 700 });
    await page.goto("file://" + path.resolve(page_path), { waitUntil: "load" });
    await page.waitForFunction(() => window.chromanneal && window.chromanneal.ready, { timeout: 60000 });
    // Name one bead, as pointing at it would.
    await page.evaluate(() => {
      document.getElementById("hover").textContent = window.chromanneal.beadText(93);
    });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
    await page.screenshot({ path: out });
  });
}

main().catch((e) => {
  console.log(e.stack || String(e));
  process.exit(1);
});
