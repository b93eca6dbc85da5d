// Takes a picture of an -html page as headless Chromium draws it (puppeteer-core
// from web/node_modules, Debian's chromium found on PATH or in $CHROMIUM):
//
//   node scripts/page-screenshot.js PAGE.html OUT.png
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require(path.join(__dirname, "..", "web", "node_modules", "puppeteer-core"));

async function main() {
  const [page_path, out] = process.argv.slice(2);
  const chromium = process.env.CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "chromanneal-chromium-"));
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: flags });
  try {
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
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.log(e.stack || String(e));
  process.exit(1);
});
