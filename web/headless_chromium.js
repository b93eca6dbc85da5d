// Headless Chromium for the -html page's checks and its picture: Debian's
// chromium (found on PATH, or named by $CHROMIUM) driven through
// puppeteer-core from web/node_modules, with a throwaway profile.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");

const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));

// The Chromium to run: $CHROMIUM, else chromium or chromium-browser on PATH;
// null when there is none.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
    } catch (e) {
      // not this one
    }
  }
  return null;
}

// Calls use(browser) with `chromium` launched headless on a fresh profile;
// closes it and removes the profile however use ends.
async function withBrowser(chromium, use) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "chromanneal-chromium-"));
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  try {
    const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: flags });
    try {
      return await use(browser);
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

module.exports = { findChromium, withBrowser };
