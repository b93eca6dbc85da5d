// Opens -html pages in headless Chromium (Debian's chromium, driven through
// puppeteer-core from web/node_modules) and checks each: no console error,
// no page error and no request beyond the page itself; the 3D canvas and both
// map canvases hold drawn pixels; pointing at a chosen bead shows its text;
// masked beads, and only they, are grey.
//
//   node tests/web/page_check.js PAGE.html:HOVER_PREFIX ...   # HOVER_PREFIX: the text before "bead"'s interval
//   node tests/web/page_check.js --measure PAGE.html          # prints the milliseconds until the page is drawn
//
// Each PAGE's expected hover text for bead k is HOVER_PREFIX + ":" + start + "-" + end + ", bead " + k,
// computed here from the bin size in the page's data (a genome's page: its chromosome's name for the prefix,
// k and the interval within it). Exits 77 (skipped) with one line when no Chromium is
// found on PATH (or in $CHROMIUM), 1 on the first failure.
"use strict";
const path = require("path");

const { findChromium, withBrowser } = require(path.join(__dirname, "..", "..", "web", "headless_chromium.js"));

function fail(message) {
  console.log("FAILED: " + message);
  process.exit(1);
}

async function openPage(browser, file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push("console error: " + m.text());
  });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  const url = "file://" + path.resolve(file);
  await page.setRequestInterception(true);
  page.on("request", (r) => {
    if (r.url() !== url) problems.push("request beyond the page: " + r.url());
    if (r.url() === url) r.continue();
    else r.abort();
  });
  const started = Date.now();
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => window.chromanneal && window.chromanneal.ready, { timeout: 60000 });
  // One frame more, for the drawing itself.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  return { page, problems, milliseconds: Date.now() - started };
}

// Pixels of a canvas that are not the white background.
async function drawnPixels(page, selector) {
  return page.evaluate((selector) => {
    const canvas = document.querySelector(selector);
    let source = canvas;
    if (!canvas.getContext("2d")) {
      // The WebGL canvas: copied onto a 2D one (the viewer keeps its drawing).
      source = document.createElement("canvas");
      source.width = canvas.width;
      source.height = canvas.height;
      source.getContext("2d").drawImage(canvas, 0, 0);
    }
    const pixels = source.getContext("2d").getImageData(0, 0, source.width, source.height).data;
    let drawn = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i + 3] > 0 && (pixels[i] < 250 || pixels[i + 1] < 250 || pixels[i + 2] < 250)) ++drawn;
    }
    return drawn;
  }, selector);
}

async function check(browser, file, prefix) {
  const { page, problems } = await openPage(browser, file);
  for (const selector of ["#structure canvas", "#contact-map", "#distance-map"]) {
    const drawn = await drawnPixels(page, selector);
    if (!(drawn > 0)) fail(file + ": " + selector + " is blank");
  }
  // The bead nearest the camera (the viewer looks down the z axis), which no
  // other bead hides; pointed at, its text must show.
  const chosen = await page.evaluate(() => {
    const data = JSON.parse(document.getElementById("chromanneal-data").textContent);
    const xyz = data.models[0];
    let best = 1;
    for (let k = 2; k <= data.beads; ++k) if (xyz[3 * k - 1] > xyz[3 * best - 1]) best = k;
    const at = window.chromanneal.beadOnScreen(best, 1);
    // A genome's page names the bead's chromosome and its number within it.
    let c = 0;
    if (data.chains) while (c + 1 < data.chains.starts.length && data.chains.starts[c + 1] <= best - 1) ++c;
    return { k: best, x: at.x, y: at.y, bin: data.bin_size, models: data.models.length,
      masked: data.masked.includes(best), local: data.chains ? best - data.chains.starts[c] : best,
      chrom: data.chains ? data.chains.names[c] : null, size: data.chains ? data.chains.sizes[c] : data.chrom_size };
  });
  let end = chosen.local * chosen.bin;
  if (chosen.size > 0 && chosen.size < end) end = Math.max(chosen.size, (chosen.local - 1) * chosen.bin);
  const expected = (chosen.chrom === null ? prefix : chosen.chrom) + ":" + (chosen.local - 1) * chosen.bin + "-" +
    end + ", bead " + chosen.local + (chosen.models > 1 ? ", model 1" : "") + (chosen.masked ? " (masked)" : "");
  await page.mouse.move(chosen.x - 30, chosen.y - 30);
  await page.mouse.move(chosen.x, chosen.y, { steps: 5 });
  try {
    await page.waitForFunction((t) => document.getElementById("hover").textContent === t, { timeout: 10000 },
      expected);
  } catch (e) {
    const shown = await page.evaluate(() => document.getElementById("hover").textContent);
    fail(file + ": pointing at bead " + chosen.k + " shows \"" + shown + "\", not \"" + expected + "\"");
  }
  // Masked beads are drawn apart: grey, every other bead in colour.
  const colours = await page.evaluate(() => {
    const data = JSON.parse(document.getElementById("chromanneal-data").textContent);
    const atoms = window.chromanneal.viewer.getModel(0).selectedAtoms({});
    const masked = new Set(data.masked);
    let wrong = 0;
    for (const atom of atoms) if ((atom.color === 0xb0b0b0) !== masked.has(atom.resi)) ++wrong;
    // A genome's beads: one colour per chromosome, each chromosome its own.
    let mixed = 0;
    if (data.chains) {
      const colourOf = new Map();
      for (const atom of atoms) {
        if (masked.has(atom.resi)) continue;
        let c = 0;
        while (c + 1 < data.chains.starts.length && data.chains.starts[c + 1] <= atom.serial - 1) ++c;
        if (!colourOf.has(c)) colourOf.set(c, atom.color);
        else if (colourOf.get(c) !== atom.color) ++mixed;
      }
      if (new Set(colourOf.values()).size !== colourOf.size) ++mixed;
    }
    return { wrong: wrong, masked: masked.size, mixed: mixed };
  });
  if (colours.wrong > 0) fail(file + ": " + colours.wrong + " beads coloured against their masking");
  if (colours.mixed > 0) fail(file + ": chromosomes not each in a colour of their own");
  if (problems.length > 0) fail(file + ": " + problems.join("; "));
  await page.close();
  console.log("ok " + file + ": canvases drawn, " + expected + ", " + colours.masked + " masked beads grey");
}

async function main() {
  const args = process.argv.slice(2);
  const chromium = findChromium();
  if (!chromium) {
    console.log("SKIPPED: no Chromium on PATH (scripts/install-deps.sh installs Debian's chromium)");
    process.exit(77);
  }
  await withBrowser(chromium, async (browser) => {
    if (args[0] === "--measure") {
      const { problems, milliseconds } = await openPage(browser, args[1]);
      if (problems.length > 0) fail(args[1] + ": " + problems.join("; "));
      console.log(milliseconds);
    } else {
      for (const arg of args) {
        const at = arg.lastIndexOf(":");
        await check(browser, arg.slice(0, at), arg.slice(at + 1));
      }
    }
  });
}

main().catch((e) => fail(e.stack || String(e)));
