// The page: a recording opened or dropped goes through the tool's run in the WebAssembly module;
// live values go through the module's packet decoder and the engine's spot measurement.
'use strict';

const RECORDINGS = '/recordings';
const FIGURE = '/tmp/kep-figure.svg';
const REPLAY_RECORDING = 'recordings/supine_rest_15min.txt';
const TACHOGRAM_LENGTH = 120;  // intervals shown

const $ = (id) => document.getElementById(id);

// What the page shows, also read by its tests.
const kepPage = {
  ready: null,
  file: null,  // {name, json, text, svg, err, dropToFigureMs}
  live: {intervals: [], packets: 0, malformed: 0, log: [], measurement: null, figures: null},
};
window.kepPage = kepPage;

let kep = null;
let spot = null;  // the spot measurement under way
let monitor = null;  // the live monitor, from the first interval of the session on
let stopReplay = null;

function say(element, text, isError) {
  element.textContent = text;
  element.classList.toggle('error', Boolean(isError));
}

// The tool's options as the form gives them.
function toolOptions() {
  const args = ['--age', $('age').value.trim(), '--db', $('db').value,
                '--window', $('window').value.trim()];
  if ($('segment').value.trim()) {
    args.push('--segment', $('segment').value.trim());
  }
  if ($('fs').value.trim()) {
    args.push('--fs', $('fs').value.trim());
  }
  if ($('correct').checked) {
    args.push('--correct');
  }
  return args;
}

// The tool's run in the module, as from a shell in the folder of the files; file names come after
// '--', so that a name beginning with '-' is not taken for an option.
function runTool(args, figure) {
  const list = new kep.StringList();
  for (const arg of args) {
    list.push_back(arg);
  }
  try {
    return kep.runTool(list, figure || '');
  } finally {
    list.delete();
  }
}

function download(name, type, text) {
  const url = URL.createObjectURL(new Blob([text], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function baseName(name) {
  return name.replace(/\.[^.]*$/, '');
}

// --- A recording ---------------------------------------------------------------------------------

// Puts the files in the module's file system, replacing the previous ones, and returns the name
// of the one to analyse: the file that is not a record header (.hea), or the header alone.
function storeFiles(files) {
  const FS = kep.FS;
  for (const name of FS.readdir(RECORDINGS)) {
    if (name !== '.' && name !== '..') {
      FS.unlink(RECORDINGS + '/' + name);
    }
  }
  for (const file of files) {
    FS.writeFile(RECORDINGS + '/' + file.name, file.bytes);
  }
  const main = files.find((file) => !/\.hea$/i.test(file.name)) || files[0];
  return main.name;
}

function analyse(startedAt) {
  const name = kepPage.file && kepPage.file.name;
  if (!name) {
    return;
  }
  const options = toolOptions();
  const figureRun = runTool([...options, '--json', '--plot', FIGURE, '--', name], FIGURE);
  if (figureRun.status !== 0) {
    $('file-result').hidden = true;
    say($('file-message'), figureRun.err.trim() || figureRun.out.trim(), true);
    return;
  }
  const textRun = runTool([...options, '--', name]);
  Object.assign(kepPage.file, {json: figureRun.out.replace(/\n$/, ''), svg: figureRun.figure,
                               text: textRun.out, err: figureRun.err});
  // Notes of the tool (a header line skipped, a unit detected) are worth reading, not errors.
  say($('file-message'), figureRun.err.trim());
  $('report').textContent = textRun.out;
  const image = $('figure');
  if (image.src) {
    URL.revokeObjectURL(image.src);
  }
  image.onload = () => {
    kepPage.file.dropToFigureMs = performance.now() - startedAt;
    image.onload = null;
  };
  image.src = URL.createObjectURL(new Blob([kepPage.file.svg], {type: 'image/svg+xml'}));
  $('file-result').hidden = false;
}

async function openFiles(fileList, startedAt) {
  const files = [];
  for (const file of fileList) {
    files.push({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
  }
  if (files.length === 0) {
    return;
  }
  kepPage.file = {name: storeFiles(files)};
  analyse(startedAt);
}

function setUpFileView() {
  const drop = $('drop');
  $('files').addEventListener('change', (event) => {
    openFiles(event.target.files, performance.now());
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    openFiles(event.dataTransfer.files, performance.now());
  });
  $('analyse').addEventListener('click', () => analyse(performance.now()));
  $('download-json').addEventListener('click', () => {
    download(baseName(kepPage.file.name) + '.json', 'application/json', kepPage.file.json + '\n');
  });
  $('download-svg').addEventListener('click', () => {
    download(baseName(kepPage.file.name) + '.svg', 'image/svg+xml', kepPage.file.svg);
  });
  $('download-trace').addEventListener('click', () => {
    const run = runTool([...toolOptions(), '--trace', '--', kepPage.file.name]);
    if (run.status !== 0) {
      say($('file-message'), run.err.trim(), true);
      return;
    }
    download(baseName(kepPage.file.name) + '.trace.csv', 'text/csv', run.out);
  });
}

// --- Live ----------------------------------------------------------------------------------------

function drawTachogram() {
  const svg = $('tachogram');
  const shown = kepPage.live.intervals.slice(-TACHOGRAM_LENGTH);
  const low = 300;
  const high = 1600;
  const y = (ms) => 150 - (Math.min(high, Math.max(low, ms)) - low) / (high - low) * 140;
  const points = shown.map((ms, i) => `${(i * 600 / (TACHOGRAM_LENGTH - 1)).toFixed(1)},` +
                                      `${y(ms).toFixed(1)}`);
  svg.innerHTML = `<text x="4" y="14">${high} ms</text><text x="4" y="156">${low} ms</text>` +
                  `<polyline points="${points.join(' ')}"/>`;
}

function showMeasurement() {
  const m = kepPage.live.measurement;
  if (!m) {
    $('measurement').textContent = '–';
  } else if (!m.complete) {
    $('measurement').textContent =
        `collecting ${(Math.max(0, m.storedTotalMs) / 1000).toFixed(0)} of ` +
        `${(m.windowMs / 1000).toFixed(0)} s`;
  } else {
    $('measurement').textContent = m.index < 0 ? 'no valid score' :
                                                 `score ${m.score.toFixed(2)}, index ${m.index}`;
  }
}

// One Heart Rate Measurement value, from a sensor or a replay.
function onPacket(bytes) {
  const live = kepPage.live;
  const decoded = kep.decodePacket(Array.from(bytes));
  live.packets++;
  const entry = {ok: decoded.ok, ms: [], totals: []};
  if (!decoded.ok) {
    live.malformed++;
    say($('live-message'), `Packet ${live.packets} skipped: ${decoded.error}.`, true);
    live.log.push(entry);
    return;
  }
  entry.heartRate = decoded.heartRate;
  if (!monitor && decoded.ms.length > 0) {
    monitor = new kep.LiveMonitor(Number($('sliding').value),
                                  Number.parseInt($('age').value, 10) || 0,
                                  $('db').value === 'heartmath' ? 1 : 0);
    $('sliding').disabled = true;  // the window of this session's monitor
  }
  for (const ms of decoded.ms) {
    live.intervals.push(ms);
    monitor.add(ms);
    entry.ms.push(ms);
    if (spot) {
      const total = spot.analyzer.add(ms);
      entry.totals.push(total);
      if (total >= 0) {
        live.measurement.storedTotalMs = total;
      }
      if (spot.analyzer.complete()) {
        finishMeasurement();
      }
    }
  }
  if (monitor) {
    live.figures = monitor.figures();
    entry.figures = live.figures;
    showFigures(live.figures);
  }
  live.log.push(entry);
  $('heart-rate').textContent = `${decoded.heartRate} bpm`;
  if (decoded.ms.length > 0) {
    $('last-rr').textContent = `${decoded.ms[decoded.ms.length - 1]} ms`;
  }
  $('interval-count').textContent = String(live.intervals.length);
  drawTachogram();
  showMeasurement();
}

function showFigures(figures) {
  const shown = (value, digits, unit) =>
    value === null ? '–' : `${value.toFixed(digits)}${unit || ''}`;
  $('live-rmssd').textContent = shown(figures.rmssd_ms, 1, ' ms');
  $('live-lf-hf').textContent = shown(figures.lf_hf, 2);
  $('live-coherence').textContent = shown(figures.coherence, 2);
  $('live-score').textContent = shown(figures.score, 2);
  $('live-index').textContent = figures.index < 0 ? '–' : String(figures.index);
  $('live-coverage').textContent = `${(figures.coverage * 100).toFixed(0)} %`;
}

function finishMeasurement() {
  const m = kepPage.live.measurement;
  m.score = spot.analyzer.score(spot.age, spot.db);
  m.index = spot.analyzer.index();
  m.complete = true;
  spot.analyzer.delete();
  spot = null;
  $('measure').disabled = false;
}

// The spot measurement as the app makes it: a fresh analyzer with the window, intervals until
// the window is full, then the score and index.
function startMeasurement() {
  const windowMs = Number.parseInt($('window').value, 10);
  const age = Number.parseInt($('age').value, 10);
  if (!Number.isInteger(windowMs) || windowMs <= 0 || !Number.isInteger(age)) {
    say($('live-message'), 'Measure needs a whole age and a positive window in ms.', true);
    return;
  }
  if (spot) {
    spot.analyzer.delete();
  }
  spot = {analyzer: new kep.SpotMeasurement(windowMs), age, db: $('db').value === 'heartmath' ? 1 : 0};
  kepPage.live.measurement = {windowMs, storedTotalMs: 0, complete: false};
  $('measure').disabled = true;
  showMeasurement();
}

async function connectSensor() {
  say($('live-message'), 'Connecting…');
  const result = await kepLive.connect(onPacket, () => {
    say($('live-message'), 'The sensor disconnected.', true);
  });
  say($('live-message'), result.ok ? `Connected to ${result.name}.` : result.message, !result.ok);
}

async function replayIntervals() {
  if (kepPage.file && kepPage.file.name) {
    return {name: kepPage.file.name, read: kep.readIntervals(RECORDINGS + '/' + kepPage.file.name)};
  }
  const response = await fetch(REPLAY_RECORDING);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const path = '/tmp/replay.txt';
  kep.FS.writeFile(path, bytes);
  return {name: REPLAY_RECORDING.split('/').pop(), read: kep.readIntervals(path)};
}

async function toggleReplay() {
  if (stopReplay) {
    stopReplay();
    return;
  }
  const {name, read} = await replayIntervals();
  if (!read.ok) {
    say($('live-message'), `${name} could not be read for a replay.`, true);
    return;
  }
  const speed = Number($('speed').value);
  say($('live-message'), `Replaying ${name} at ${speed}×.`);
  $('replay').textContent = 'Stop replay';
  stopReplay = kepLive.replay(read.values, speed, onPacket, () => {
    stopReplay = null;
    $('replay').textContent = 'Replay';
  });
}

function saveIntervals() {
  const lines = kepPage.live.intervals.map((ms) => String(ms)).join('\n');
  download('rr-intervals.txt', 'text/plain', lines + (lines ? '\n' : ''));
}

function setUpLiveView() {
  $('connect').addEventListener('click', connectSensor);
  $('replay').addEventListener('click', toggleReplay);
  $('measure').addEventListener('click', startMeasurement);
  $('save').addEventListener('click', saveIntervals);
  drawTachogram();
}

kepPage.ready = createKepModule().then((module) => {
  kep = module;
  kep.FS.mkdir(RECORDINGS);
  kep.FS.chdir(RECORDINGS);
  setUpFileView();
  setUpLiveView();
  return true;
});
