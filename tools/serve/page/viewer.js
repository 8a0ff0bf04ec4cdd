// The viewer: Leaflet over the server's tiles in longitude and latitude, the
// layer picker and legend, the probe under the cursor and on a click, and the
// graph's version polled so that an edit of the file shows within a second.
'use strict';

const client = Math.random().toString(36).slice(2, 12);
const world = L.latLngBounds([[-90, -180], [90, 180]]);
const map = L.map('map', { crs: L.CRS.EPSG4326, minZoom: 0, maxZoom: 16, maxBounds: world.pad(0.05),
                           maxBoundsViscosity: 1, worldCopyJump: false });
map.setView([0, 0], 1);

let state = null;     // the last answer of /state
let shown = null;     // the tile layer on show, with its version and layer
let layerIndex = 0;
let lastState = '';
let views = 0;       // the views sent to the server, numbered

const $ = (id) => document.getElementById(id);

function number(v) {
  if (typeof v !== 'number') return String(v);
  return Math.abs(v) >= 1e6 || (v !== 0 && Math.abs(v) < 1e-3) ? v.toExponential(4) : v.toFixed(4);
}

// The look of each layer the user chose, by label: "color" or a colormap.
const chosenLooks = {};
function lookOf(index) { const l = state.layers[index]; return chosenLooks[l.label] || l.look; }

function showLegend() {
  const info = state.layers[layerIndex], look = lookOf(layerIndex);
  const stops = state.colormaps[look];
  $('legend').hidden = !stops;
  if (!stops) return;
  $('ramp').style.background = `linear-gradient(to right, ${stops.join(', ')})`;
  $('low').textContent = info.range ? number(info.range[0]) : '';
  $('high').textContent = info.range ? number(info.range[1]) : '';
}

function showLayer() {
  const version = state.version, index = layerIndex, look = lookOf(index);
  showLegend();
  if (shown && shown.version === version && shown.index === index && shown.look === look) return;
  // Each tile says the last view sent before it: a view that reaches the
  // server later than the tile does not drop it.
  const layer = L.tileLayer(`/tile/${version}/${index}/{z}/{x}/{y}.png?look=${look}&client=${client}&view={view}`,
                            { tileSize: state.tileSize, noWrap: true, bounds: world, maxZoom: state.maxZoom,
                              maxNativeZoom: state.maxZoom, keepBuffer: 1, view: () => views });
  const old = shown;
  // The old picture stays until the new one is whole: no tile of the old
  // version is shown as new, and no blank flashes between.
  layer.once('load', () => { if (old) map.removeLayer(old.layer); });
  layer.addTo(map);
  shown = { layer, version, index, look };
}

function showState(next) {
  const labels = (s) => JSON.stringify(s.layers.map((l) => l.label));
  const layersChanged = !state || labels(state) !== labels(next);
  state = next;
  $('title').textContent = `${next.graph}, version ${next.version}`;
  if (layersChanged) {
    if (layerIndex >= next.layers.length) layerIndex = 0;
    $('layer').replaceChildren(...next.layers.map((l, i) => new Option(`${l.label} (${l.name})`, i)));
    $('layer').value = layerIndex;
    $('look').replaceChildren(...['color', ...Object.keys(next.colormaps)].map((n) => new Option(n, n)));
  }
  $('look').value = lookOf(layerIndex);
  $('error').hidden = !next.error;
  $('error').textContent = next.error || '';
  showLayer();
}

async function poll() {
  try {
    const answer = await fetch('/state');
    if (answer.ok) {
      const text = await answer.text();
      // Anything new: a version, an error, or a layer's range found.
      if (text !== lastState) { lastState = text; showState(JSON.parse(text)); }
    }
  } catch (e) { /* the server is away: the view stays as it is */ }
  setTimeout(poll, 300);
}

// The tiles in view and a tile round them, so that the server drops those that
// scrolled away. The views are numbered: their requests may arrive out of order.
function sendView() {
  if (!state) return;
  const z = map.getZoom(), size = state.tileSize, box = map.getPixelBounds();
  const columns = 2 ** (z + 1), rows = 2 ** z;
  const clamp = (v, n) => Math.max(0, Math.min(n - 1, v));
  const x0 = clamp(Math.floor(box.min.x / size) - 1, columns), x1 = clamp(Math.floor(box.max.x / size) + 1, columns);
  const y0 = clamp(Math.floor(box.min.y / size) - 1, rows), y1 = clamp(Math.floor(box.max.y / size) + 1, rows);
  fetch(`/view?client=${client}&seq=${++views}&z=${z}&x0=${x0}&y0=${y0}&x1=${x1}&y1=${y1}`).catch(() => {});
}
map.on('moveend zoomend', sendView);

async function probe(latlng) {
  const lon = Math.max(-180, Math.min(180, latlng.lng)), lat = Math.max(-90, Math.min(90, latlng.lat));
  const answer = await fetch(`/probe?lon=${lon}&lat=${lat}&zoom=${map.getZoom()}`);
  return answer.ok ? answer.json() : null;
}

function colorText(c) { return c.map(number).join(', '); }

let moving = false;
map.on('mousemove', async (e) => {
  if (moving || !state) return;
  moving = true;
  try {
    const p = await probe(e.latlng);
    const node = p && p.nodes[layerIndex];
    if (node) $('cursor').textContent = `lon ${number(p.longitude)}  lat ${number(p.latitude)}\n` +
                                        (lookOf(layerIndex) === 'color' ? colorText(node.Color) : number(node.double));
  } finally { moving = false; }
});

map.on('click', async (e) => {
  const p = await probe(e.latlng);
  if (!p) return;
  $('where').textContent = `longitude ${number(p.longitude)}, latitude ${number(p.latitude)}\n` +
                           `position ${p.position.map(number).join(', ')}\nminimum area ${number(p.minimumArea)}`;
  const rows = [['node', 'double', 'Color'], ...p.nodes.map((n) => [n.node, number(n.double), colorText(n.Color)])];
  $('probe').replaceChildren(...rows.map((cells) => {
    const tr = document.createElement('tr');
    for (const text of cells) { const td = document.createElement('td'); td.textContent = text; tr.append(td); }
    return tr;
  }));
});

$('layer').addEventListener('change', (e) => {
  layerIndex = Number(e.target.value);
  $('look').value = lookOf(layerIndex);
  showLayer();
});
$('look').addEventListener('change', (e) => { chosenLooks[state.layers[layerIndex].label] = e.target.value; showLayer(); });

poll().then(sendView);
