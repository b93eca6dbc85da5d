// The -html page's own script, inlined by the tool into every page after
// 3Dmol.js: the chain in 3D (a tube through the beads coloured by genomic
// position, or a genome's chains by chromosome; a hover text naming each bead, models shown or hidden), and the
// contact and distance maps drawn on their canvases. It reads the page's
// data block and nothing else: it fetches nothing.
(function () {
  "use strict";
  const data = JSON.parse(document.getElementById("chromanneal-data").textContent);
  const n = data.beads;

  // A genome's chromosomes (data.chains: each one's first bead from 0, name
  // and length): bead k's chromosome, by its place in the list; 0 without.
  const chains = data.chains || null;
  const chainOf = new Array(n).fill(0);
  if (chains) {
    for (let c = 0; c < chains.starts.length; ++c) {
      const end = c + 1 < chains.starts.length ? chains.starts[c + 1] : n;
      for (let i = chains.starts[c]; i < end && i < n; ++i) chainOf[i] = c;
    }
  }
  // Bead k's number within its chromosome (from 1).
  function local(k) {
    return chains ? k - chains.starts[chainOf[k - 1]] : k;
  }

  // Bead k's genomic interval (from 1; end exclusive, the last one clipped
  // to the chromosome's length where it is known).
  function beadStart(k) {
    return (local(k) - 1) * data.bin_size;
  }
  function beadEnd(k) {
    const full = local(k) * data.bin_size;
    const size = chains ? chains.sizes[chainOf[k - 1]] : data.chrom_size;
    if (size <= 0 || size >= full) return full;
    return Math.max(size, beadStart(k));
  }
  function beadText(k) {
    const chrom = chains ? chains.names[chainOf[k - 1]] : data.chrom;
    return chrom + ":" + beadStart(k) + "-" + beadEnd(k) + ", bead " + local(k);
  }
  // A genome's chromosome c: a hue of its own, the hues spread round the
  // circle by the golden angle so that neighbours in the list differ.
  function chainColour(c) {
    const h = (c * 137.508) % 360 / 60, x = 1 - Math.abs((h % 2) - 1);
    const rgb = h < 1 ? [1, x, 0] : h < 2 ? [x, 1, 0] : h < 3 ? [0, 1, x] : h < 4 ? [0, x, 1] : h < 5 ? [x, 0, 1] : [1, 0, x];
    return (Math.round(rgb[0] * 220) << 16) | (Math.round(rgb[1] * 200) << 8) | Math.round(rgb[2] * 230);
  }

  // Blue (bead 1) through green to red (bead n).
  function positionColour(k) {
    const t = n > 1 ? (k - 1) / (n - 1) : 0;
    const h = (1 - t) * 240 / 60, x = 1 - Math.abs((h % 2) - 1);
    let rgb;
    if (h < 1) rgb = [1, x, 0];
    else if (h < 2) rgb = [x, 1, 0];
    else if (h < 3) rgb = [0, 1, x];
    else rgb = [0, x, 1];
    return (Math.round(rgb[0] * 220) << 16) | (Math.round(rgb[1] * 200) << 8) | Math.round(rgb[2] * 230);
  }
  const kMaskedColour = 0xb0b0b0;

  // The structure: one 3Dmol model a model, its beads as atoms bonded along
  // the chain, drawn as sticks.
  const hover = document.getElementById("hover");
  const viewer = $3Dmol.createViewer(document.getElementById("structure"), {
    backgroundColor: "white",
    preserveDrawingBuffer: true,
  });
  const masked = new Set(data.masked);
  // The tube: 0.3 of the mean link, but thin beside the chain's extent (a
  // compact chain of long links would be one lump).
  let linkSum = 0;
  const first = data.models[0];
  const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < n; ++i) {
    for (let a = 0; a < 3; ++a) {
      low[a] = Math.min(low[a], first[3 * i + a]);
      high[a] = Math.max(high[a], first[3 * i + a]);
    }
    if (i + 1 < n) {
      const dx = first[3 * i + 3] - first[3 * i], dy = first[3 * i + 4] - first[3 * i + 1];
      const dz = first[3 * i + 5] - first[3 * i + 2];
      linkSum += Math.sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  const extent = Math.max(high[0] - low[0], high[1] - low[1], high[2] - low[2], 1);
  const radius = Math.min(n > 1 ? 0.3 * linkSum / (n - 1) : 1, 0.03 * extent);
  const models = data.models.map(function (xyz, m) {
    const model = viewer.addModel();
    const atoms = new Array(n);
    for (let i = 0; i < n; ++i) {
      const bonds = [];
      if (i > 0 && chainOf[i - 1] === chainOf[i]) bonds.push(i - 1);
      if (i + 1 < n && chainOf[i + 1] === chainOf[i]) bonds.push(i + 1);
      atoms[i] = {
        elem: "C", atom: "CA", resn: "BEA", chain: "A", resi: i + 1, serial: i + 1, hetflag: false,
        x: xyz[3 * i], y: xyz[3 * i + 1], z: xyz[3 * i + 2], bonds: bonds, bondOrder: bonds.map(function () { return 1; }),
        color: masked.has(i + 1) ? kMaskedColour : chains ? chainColour(chainOf[i]) : positionColour(i + 1),
        properties: { model: m + 1 },
      };
    }
    model.addAtoms(atoms);
    model.setStyle({}, { stick: { radius: radius } });
    if (masked.size > 0) {
      model.setStyle({ resi: Array.from(masked) }, { stick: { radius: radius * 0.3 }, sphere: { radius: radius * 0.6 } });
    }
    return model;
  });
  viewer.setHoverDuration(50);
  viewer.setHoverable({}, true, function (atom) {
    hover.textContent = beadText(atom.resi) + (data.models.length > 1 ? ", model " + atom.properties.model : "") +
      (masked.has(atom.resi) ? " (masked)" : "");
  }, function () {});
  viewer.zoomTo();
  viewer.render();

  // Models shown or hidden, all overlaid at first.
  const toggles = document.getElementById("models");
  if (models.length > 1) {
    models.forEach(function (model, m) {
      const label = document.createElement("label");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.checked = true;
      box.id = "model-" + (m + 1);
      box.addEventListener("change", function () {
        if (box.checked) model.show();
        else model.hide();
        viewer.render();
      });
      label.appendChild(box);
      label.appendChild(document.createTextNode(" model " + (m + 1) + " "));
      toggles.appendChild(label);
    });
  }

  // A map: `value(i, j)` of every cell (i <= j, mirrored), coloured by
  // `colour(t)` of t = value / largest value; cells of no value stay white.
  function drawMap(canvas, size, cells, colour) {
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext("2d");
    const image = context.createImageData(size, size);
    let largest = 0;
    for (let c = 0; c < cells.length; c += 3) largest = Math.max(largest, cells[c + 2]);
    image.data.fill(255);
    for (let c = 0; c < cells.length; c += 3) {
      const i = cells[c], j = cells[c + 1];
      const rgb = colour(largest > 0 ? cells[c + 2] / largest : 0);
      for (const [row, column] of [[i, j], [j, i]]) {
        const at = 4 * (row * size + column);
        image.data[at] = rgb[0];
        image.data[at + 1] = rgb[1];
        image.data[at + 2] = rgb[2];
      }
    }
    context.putImageData(image, 0, 0);
  }
  function mix(low, high, t) {
    return [0, 1, 2].map(function (c) { return Math.round(low[c] + (high[c] - low[c]) * t); });
  }
  const size = data.map.size;
  // Contacts on a log scale from the least count to the largest (raw or
  // balanced alike), from pale to dark red.
  const counts = data.map.contacts.slice();
  let least = Infinity;
  for (let c = 2; c < counts.length; c += 3) least = Math.min(least, counts[c]);
  // The least cell keeps a trace of colour.
  for (let c = 2; c < counts.length; c += 3) counts[c] = Math.log(counts[c] / least) + 0.05;
  drawMap(document.getElementById("contact-map"), size, counts, function (t) {
    return mix([255, 236, 224], [150, 0, 20], t);
  });
  // Distances: near dark blue, far pale yellow.
  const distances = [];
  let at = 0;
  for (let i = 0; i < size; ++i) {
    for (let j = i; j < size; ++j) distances.push(i, j, data.map.distances[at++]);
  }
  drawMap(document.getElementById("distance-map"), size, distances, function (t) {
    return mix([20, 40, 130], [255, 250, 200], t);
  });

  // For a script driving the page: the viewer, and where bead k of model m
  // (from 1) is drawn, in the page's pixels.
  window.chromanneal = {
    viewer: viewer,
    beadText: beadText,
    beadOnScreen: function (k, m) {
      const xyz = data.models[(m || 1) - 1];
      return viewer.modelToScreen({ x: xyz[3 * k - 3], y: xyz[3 * k - 2], z: xyz[3 * k - 1] });
    },
    ready: true,
  };
})();
