// The page: a recording opened or dropped goes through the tool's run in the WebAssembly module,
// in a worker; live values go through the module's packet decoder and the engine's spot
// measurement on the page's thread, one packet at a time.
'use strict';

const REPLAY_RECORDINGS = {
  rr: 'recordings/supine_rest_15min.txt',
  ecg: 'recordings/polar_h10_ecg_first_3min.csv',
};
const TACHOGRAM_LENGTH = 120;  // intervals shown
const RETYPE_DELAY_MS = 500;  // a typed option applies once typing pauses this long
const ZOOM_STEPS = [0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.5, 2, 3, 4];
// The options of the tool the form gives, by field: [id, option, how the field gives it].
const OPTION_FIELDS = [
  ['age', '--age', 'always'], ['db', '--db', 'always'], ['window', '--window', 'always'],
  ['segment', '--segment', 'filled'], ['format', '--format', 'filled'],
  ['column', '--column', 'filled'], ['unit', '--unit', 'filled'], ['comma', '--comma', 'filled'],
  ['fs', '--fs', 'filled'], ['lead', '--lead', 'filled'], ['beats', '--beats', 'filled'],
  ['correct', '--correct', 'ticked'],
];
// The HRV figures of the summary: [JSON field, label, digits, unit].
const SUMMARY_FIGURES = [
  ['mean_hr_bpm', 'Mean heart rate', 1, 'bpm'], ['rmssd_ms', 'RMSSD', 1, 'ms'],
  ['sdnn_ms', 'SDNN', 1, 'ms'], ['pnn50_pct', 'pNN50', 1, '%'], ['lf_hf', 'LF/HF', 2, ''],
  ['mean_rr_ms', 'Mean RR', 0, 'ms'],
];

const $ = (id) => document.getElementById(id);

// What the page shows, also read by its tests.
const kepPage = {
  ready: null,
  worker: false,  // whether the recordings' work runs in a worker
  file: null,  // {name, files, options, json, text, svg, err, dropToFigureMs}
  live: {intervals: [], packets: 0, malformed: 0, log: [], measurement: null, figures: null,
         replays: 0},
  words: kepWords,
};
window.kepPage = kepPage;

let kep = null;  // the module on the page's thread: the live path, and the work without a worker
let bands = null;  // the stress index's bands
let spot = null;  // the spot measurement under way
let monitor = null;  // the live monitor, from the first interval of the session on
let stopReplay = null;

function say(element, text, isError) {
  element.textContent = text;
  element.classList.toggle('error', Boolean(isError));
  // A message naming a field of "Reading the file" opens it, so that the field is in sight.
  const reading = $('reading');
  for (const label of reading.querySelectorAll('label')) {
    if (isError && text.includes(label.firstChild.textContent.trim())) {
      reading.open = true;
    }
  }
}

// The tool's options as the form gives them.
function toolOptions() {
  const args = [];
  for (const [id, option, how] of OPTION_FIELDS) {
    const field = $(id);
    if (how === 'ticked') {
      if (field.checked) {
        args.push(option);
      }
    } else if (how === 'always' || field.value.trim()) {
      args.push(option, field.value.trim());
    }
  }
  return args;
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

// --- The work: in a worker where the page can start one -----------------------------------------

const work = (() => {
  let worker = null;
  let next = 0;
  const pending = new Map();
  let busy = 0;

  function showBusy() {
    $('busy').hidden = busy === 0;
  }

  function start() {
    try {
      worker = new Worker('worker.js');
    } catch (error) {
      return;  // e.g. a page opened from file://: the page's own module does the work
    }
    worker.onmessage = (event) => {
      const {id, ok, result, error} = event.data;
      const request = pending.get(id);
      pending.delete(id);
      if (ok) {
        request.resolve(result);
      } else {
        request.reject(new Error(error));
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker = null;  // it could not load: the page's thread takes over what it had
      for (const [id, request] of pending) {
        pending.delete(id);
        request.resolve(onPage(request.request));
      }
      kepPage.worker = false;
    };
    kepPage.worker = true;
  }

  async function onPage(request) {
    await kepPage.ready;
    return kepWork.handle(kep, request);
  }

  // The busy mark shows `what` until the promise settles.
  async function whileBusy(promise, what) {
    busy++;
    $('busy').textContent = what;
    showBusy();
    try {
      return await promise;
    } finally {
      busy--;
      showBusy();
    }
  }

  function post(request) {
    if (!worker) {
      return onPage(request);
    }
    return new Promise((resolve, reject) => {
      const id = ++next;
      pending.set(id, {resolve, reject, request});
      worker.postMessage({id, request});
    });
  }

  // Runs the request, the busy mark showing `what`.
  function run(request, what) {
    return whileBusy(post(request), what);
  }

  return {start, run, whileBusy};
})();

// --- A recording ---------------------------------------------------------------------------------

let generation = 0;  // of the latest analysis asked for; an older one's answers are dropped

function setStale(stale) {
  $('file-result').classList.toggle('stale', stale);
  $('stale').hidden = !stale;
  for (const id of ['download-json', 'download-svg', 'download-trace']) {
    $(id).disabled = stale;
  }
}

function formatNumber(value, digits) {
  return value.toFixed(digits).replace('-', '\u2212');
}

function showSummary(report) {
  const valid = report.index >= 1 && report.index <= 5;
  $('summary-score').textContent = report.score === null ? 'none' : formatNumber(report.score, 2);
  $('summary-index').textContent = valid ? String(report.index) : '–';
  $('summary-meaning').textContent = valid ? 'This is ' + kepWords.indexMeaning(report.index, bands) +
                                                 '.' :
                                             'No score: fewer than 3 intervals were kept.';
  const list = $('summary-hrv');
  list.textContent = '';
  const hrv = report.hrv || {};
  for (const [field, label, digits, unit] of SUMMARY_FIGURES) {
    const item = document.createElement('div');
    const term = document.createElement('dt');
    const value = document.createElement('dd');
    term.textContent = label;
    value.textContent = typeof hrv[field] === 'number' ?
        formatNumber(hrv[field], digits) + (unit ? ' ' + unit : '') :
        '–';
    item.append(term, value);
    list.append(item);
  }
}

function showFigure(svg, startedAt) {
  const url = URL.createObjectURL(new Blob([svg], {type: 'image/svg+xml'}));
  for (const image of [$('figure'), $('figure-full')]) {
    if (image.src) {
      URL.revokeObjectURL(image.src);
    }
  }
  const image = $('figure');
  image.onload = () => {
    kepPage.file.dropToFigureMs = performance.now() - startedAt;
    image.onload = null;
  };
  image.src = url;
  $('figure-full').src = url;
}

async function analyse(startedAt) {
  const file = kepPage.file;
  if (!file || !file.stored) {
    return;
  }
  const current = ++generation;
  const options = toolOptions();
  const request = (part) => work.run({type: 'run', part, options, name: file.name},
                                     `Analysing ${file.name}…`);
  setStale(true);
  const figureRun = await request('figure');
  if (current !== generation) {
    return;
  }
  if (figureRun.status !== 0) {
    $('file-result').hidden = true;
    say($('file-message'), kepWords.forPage((figureRun.err.trim() || figureRun.out.trim())), true);
    return;
  }
  const textRun = await request('text');
  if (current !== generation) {
    return;
  }
  Object.assign(file, {options, json: figureRun.out.replace(/\n$/, ''), svg: figureRun.figure,
                       text: textRun.out, err: figureRun.err, dropToFigureMs: undefined});
  // The trace, with the same options, while the result is looked at.
  file.trace = request('trace');
  // Notes of the tool (a header line skipped, a unit detected) are worth reading, not errors.
  say($('file-message'), kepWords.forPage(figureRun.err.trim()));
  showSummary(JSON.parse(file.json));
  $('report').textContent = textRun.out;
  showFigure(file.svg, startedAt);
  $('file-result').hidden = false;
  setStale(false);
}

async function openFiles(fileList, startedAt) {
  const files = [];
  for (const file of fileList) {
    files.push({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
  }
  if (files.length === 0) {
    return;
  }
  const file = {name: null, files, stored: false};
  kepPage.file = file;
  say($('file-message'), '');
  await work.whileBusy(kepPage.ready, 'Loading the analysis module…');
  const {name} = await work.run({type: 'store', files}, `Opening ${files[0].name}…`);
  if (kepPage.file !== file) {
    return;  // other files were chosen meanwhile
  }
  Object.assign(file, {name, stored: true});
  await analyse(startedAt);
}

function whenOptionsChange() {
  if (!kepPage.file || !kepPage.file.stored) {
    return;
  }
  setStale(true);
  analyse(performance.now());
}

function setUpOptions() {
  let typing = null;
  for (const [id] of OPTION_FIELDS) {
    const field = $(id);
    field.addEventListener('change', () => {
      clearTimeout(typing);
      whenOptionsChange();
    });
    if (field.type === 'text') {
      field.addEventListener('input', () => {
        if (kepPage.file && kepPage.file.stored) {
          setStale(true);
        }
        clearTimeout(typing);
        typing = setTimeout(whenOptionsChange, RETYPE_DELAY_MS);
      });
    }
  }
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
  $('download-trace').addEventListener('click', async () => {
    const file = kepPage.file;
    const run = await file.trace;
    if (run.status !== 0) {
      say($('file-message'), kepWords.forPage(run.err.trim()), true);
      return;
    }
    download(baseName(file.name) + '.trace.csv', 'text/csv', run.out);
  });
  setUpFigureDialog();
}

// The figure full size in a dialog, zoomed with its buttons or + and -.
function setUpFigureDialog() {
  const dialog = $('figure-dialog');
  const image = $('figure-full');
  let zoom = 1;
  const apply = (value) => {
    zoom = value;
    image.style.width = zoom === null ? '100%' : `${image.naturalWidth * zoom}px`;
    $('zoom-level').textContent = zoom === null ? 'fit' : `${Math.round(zoom * 100)} %`;
  };
  const step = (direction) => {
    const current = zoom === null ? image.clientWidth / image.naturalWidth : zoom;
    const steps = direction > 0 ? ZOOM_STEPS.filter((z) => z > current + 1e-9) :
                                  ZOOM_STEPS.filter((z) => z < current - 1e-9).reverse();
    if (steps.length > 0) {
      apply(steps[0]);
    }
  };
  $('figure-open').addEventListener('click', () => {
    dialog.showModal();
    apply(1);
    $('figure-scroll').focus();
  });
  $('zoom-in').addEventListener('click', () => step(1));
  $('zoom-out').addEventListener('click', () => step(-1));
  $('zoom-fit').addEventListener('click', () => apply(null));
  $('figure-close').addEventListener('click', () => dialog.close());
  dialog.addEventListener('keydown', (event) => {
    if (event.key === '+' || event.key === '=') {
      step(1);
    } else if (event.key === '-') {
      step(-1);
    }
  });
  kepPage.zoom = () => zoom;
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

function startMonitor() {
  monitor = new kep.LiveMonitor(Number($('sliding').value),
                                Number.parseInt($('age').value, 10) || 0,
                                $('db').value === 'heartmath' ? 1 : 0);
  $('sliding').disabled = true;  // the window of this session's monitor
}

// The intervals of one packet (or of the beats one ECG frame decided) to the monitor and the spot
// measurement; the entry of the live log gets what each gave.
function takeIntervals(values, entry) {
  const live = kepPage.live;
  if (!monitor && values.length > 0) {
    startMonitor();
  }
  for (const ms of values) {
    live.intervals.push(ms);
    monitor.add(ms);
    entry.ms.push(ms);
    measureInterval(ms, entry);
  }
  if (monitor && values.length > 0) {
    live.figures = monitor.figures();
    entry.figures = live.figures;
    showFigures(live.figures);
  }
  if (values.length > 0) {
    $('last-rr').textContent = `${values[values.length - 1]} ms`;
  }
  $('interval-count').textContent = String(live.intervals.length);
  drawTachogram();
  showMeasurement();
}

// The interval to the spot measurement under way, if any; the entry gets the stored total.
function measureInterval(ms, entry) {
  if (!spot) {
    return;
  }
  const total = spot.analyzer.add(ms);
  entry.totals.push(total);
  if (total >= 0) {
    kepPage.live.measurement.storedTotalMs = total;
  }
  if (spot.analyzer.complete()) {
    finishMeasurement();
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
  takeIntervals(decoded.ms, entry);
  live.log.push(entry);
  $('heart-rate').textContent = `${decoded.heartRate} bpm`;
}

// The window's figures; until the window is covered they are marked provisional, since they
// stand for less time than the window's.
function showFigures(figures) {
  const shown = (value, digits, unit) =>
    value === null ? '–' : `${value.toFixed(digits)}${unit || ''}`;
  $('live-rmssd').textContent = shown(figures.rmssd_ms, 1, ' ms');
  $('live-lf-hf').textContent = shown(figures.lf_hf, 2);
  $('live-coherence').textContent = shown(figures.coherence, 2);
  $('live-score').textContent = shown(figures.score, 2);
  $('live-index').textContent = figures.index === null || figures.index < 0 ?
      '–' :
      String(figures.index);
  $('live-coverage').textContent = `${(figures.coverage * 100).toFixed(0)} %`;
  const provisional = figures.coverage < 1;
  $('sliding-readout').classList.toggle('provisional', provisional);
  $('provisional').hidden = !provisional;
  $('provisional').textContent = provisional ?
      `Provisional: the window is ${(figures.coverage * 100).toFixed(0)} % covered; the figures ` +
          'settle once it is full.' :
      '';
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

// The file Replay plays among the files opened together: the one the analysis took.
function mainFile(files) {
  const opened = kepPage.file && kepPage.file.files === files ? kepPage.file.name : null;
  return files.find((file) => file.name === opened) || files[0];
}

// What Replay plays: the opened recording, or else the bundled recording chosen.
async function replayFiles() {
  if (kepPage.file && kepPage.file.files) {
    return kepPage.file.files;
  }
  const path = REPLAY_RECORDINGS[$('replay-source').value];
  const response = await fetch(path);
  return [{name: path.split('/').pop(), bytes: new Uint8Array(await response.arrayBuffer())}];
}

// Whether the file is a saved stream of a strap's ECG (its header line is the saved stream's).
function isSavedStream(file) {
  const header = kep.savedStreamHeader();
  return new TextDecoder().decode(file.bytes.subarray(0, header.length)) === header;
}

function replayEnded() {
  stopReplay = null;
  kepPage.live.replays++;
  $('replay').textContent = 'Replay';
}

// A saved stream through the live ECG path, as the frames the strap sent.
function replayStream(file, speed) {
  const frames = kepLive.framesOf(new TextDecoder().decode(file.bytes));
  if (frames.error) {
    say($('live-message'), `${file.name} could not be replayed: ${frames.error}.`, true);
    return null;
  }
  startEcgSession();
  return kepLive.replayStream(frames, speed, onEcgFrame, () => {
    takeEcgUpdate(ecg.stream.finish());
    replayEnded();
  });
}

// A recording's intervals, as the tool reads them with the options shown, through the live path
// as the values a sensor would send.
async function replayIntervals(files, speed) {
  const read = await work.run({type: 'intervals', files, options: toolOptions()},
                              'Reading the recording for a replay…');
  if (!read.ok) {
    say($('live-message'),
        `${mainFile(files).name} could not be replayed: ${kepWords.forPage(read.err.trim())}`,
        true);
    return null;
  }
  return kepLive.replay(read.values, speed, onPacket, replayEnded);
}

async function toggleReplay() {
  if (stopReplay) {
    stopReplay();
    return;
  }
  const files = await replayFiles();
  const file = mainFile(files);
  const speed = Number($('speed').value);
  say($('live-message'), `Replaying ${file.name} ${speed > 0 ? `at ${speed}×` : 'as fast as it goes'}.`);
  $('replay').textContent = 'Stop replay';
  stopReplay = isSavedStream(file) ? replayStream(file, speed) :
                                     await replayIntervals(files, speed);
  if (!stopReplay) {
    $('replay').textContent = 'Replay';
  }
}

// --- Live ECG from a chest strap --------------------------------------------------------------------

const ECG_SHOWN_MS = 5000;  // the ECG drawn: its last 5 s
const ECG_BREAK_DRAWN_MS = 100;  // a step this long between samples is drawn as a break

// The session's stream: the module's pipeline from frames to beats, intervals and the monitor's
// figures (frames timed from their time stamps, breaks found and never bridged, the streaming
// detector), what the page draws of it and the saved stream's text.
let ecg = null;

function startEcgSession() {
  if (ecg) {
    ecg.stream.delete();
  }
  ecg = {
    stream: new kep.EcgStream(Number($('sliding').value), Number.parseInt($('age').value, 10) || 0,
                              $('db').value === 'heartmath' ? 1 : 0),
    timesMs: [], uv: [], saved: [kep.savedStreamHeader()],
  };
  $('sliding').disabled = true;  // the window of this session's monitor
  kepPage.live.ecg = {frames: 0, refused: 0, beats: [], breaks: [], unusable: [], problems: []};
  $('ecg-trace').hidden = false;
  say($('stream-problems'), '');
}

function clock(ms) {
  return new Date(ms).toISOString().slice(11, 23);
}

// A break of the stream in the page's words: nothing is detected across it.
function describeBreak(broken) {
  const seconds = (Math.abs(broken.afterMs - broken.beforeMs) / 1000).toFixed(2);
  return broken.kind === 'gap' ?
      `Samples lost between ${clock(broken.beforeMs)} and ${clock(broken.afterMs)} UTC ` +
          `(${seconds} s, frames missing): no beat is placed and no interval spans the gap.` :
      `A time stamp went back ${seconds} s at ${clock(broken.afterMs)} UTC: the stream goes ` +
          'on from it, and no interval spans the break.';
}

function describeUnusable(stretch) {
  const words = {flat: 'a flat line (electrode off?)', saturated: 'the signal at its limit',
                 missing: 'samples missing'};
  return `No usable ECG for ${stretch.end - stretch.first} samples: ${words[stretch.kind]}.`;
}

// What one frame (or the end of the stream) made final: samples to draw, beats to mark, every
// interval with the monitor's figures after it, the stream's breaks to name.
function takeEcgUpdate(update) {
  const live = kepPage.live;
  for (let i = 0; i < update.timesMs.length; i++) {
    ecg.timesMs.push(update.timesMs[i]);
    ecg.uv.push(update.samplesUv[i]);
  }
  ecg.saved.push(update.saved);
  const keepFrom = ecg.timesMs[ecg.timesMs.length - 1] - ECG_SHOWN_MS;
  const drop = ecg.timesMs.findIndex((t) => t >= keepFrom);
  if (drop > 0) {
    ecg.timesMs.splice(0, drop);
    ecg.uv.splice(0, drop);
  }
  live.ecg.beats.push(...update.beats);
  live.ecg.breaks.push(...update.breaks);
  live.ecg.unusable.push(...update.unusable);
  const problems = [...update.breaks.map(describeBreak), ...update.unusable.map(describeUnusable)];
  if (problems.length > 0) {
    live.ecg.problems.push(...problems);
    say($('stream-problems'), live.ecg.problems.join(' '), true);
  }
  for (const interval of update.intervals) {
    const entry = {ok: true, ms: [interval.ms], totals: [], fromEcg: true,
                   accepted: interval.accepted, figures: interval.figures};
    live.intervals.push(interval.ms);
    measureInterval(interval.ms, entry);
    live.figures = interval.figures;
    showFigures(interval.figures);
    live.log.push(entry);
    $('last-rr').textContent = `${interval.ms} ms`;
  }
  if (update.intervals.length > 0) {
    const rate = live.figures.mean_hr_bpm;
    $('heart-rate').textContent = rate === null ? '–' : `${rate.toFixed(0)} bpm`;
    $('interval-count').textContent = String(live.intervals.length);
    drawTachogram();
    showMeasurement();
  }
  drawEcg();
}

// One data frame of the strap's measurement service, from a strap or a replay.
function onEcgFrame(bytes) {
  const live = kepPage.live;
  const update = ecg.stream.addFrame(bytes);
  live.ecg.frames++;
  if (!update.ok) {
    live.ecg.refused++;
    say($('live-message'), `ECG frame ${live.ecg.frames} skipped: ${update.error}.`, true);
    return;
  }
  takeEcgUpdate(update);
}

function drawEcg() {
  const svg = $('ecg-trace');
  if (ecg.timesMs.length === 0) {
    return;
  }
  const start = ecg.timesMs[ecg.timesMs.length - 1] - ECG_SHOWN_MS;
  let low = Infinity;
  let high = -Infinity;
  for (const uv of ecg.uv) {
    low = Math.min(low, uv);
    high = Math.max(high, uv);
  }
  high = Math.max(high, low + 1);
  const x = (t) => ((t - start) / ECG_SHOWN_MS * 600).toFixed(1);
  const y = (uv) => (150 - (uv - low) / (high - low) * 125).toFixed(1);
  // A break leaves the line open: nothing is drawn across it.
  let points = [];
  const lines = [];
  for (let i = 0; i < ecg.timesMs.length; i++) {
    if (i > 0 && (ecg.timesMs[i] <= ecg.timesMs[i - 1] ||
                  ecg.timesMs[i] - ecg.timesMs[i - 1] > ECG_BREAK_DRAWN_MS)) {
      lines.push(points);
      points = [];
    }
    points.push(`${x(ecg.timesMs[i])},${y(ecg.uv[i])}`);
  }
  lines.push(points);
  const beats = kepPage.live.ecg.beats.map((beat) => beat.timeMs).filter((t) => t >= start).map(
      (t) => `<line class="beat" x1="${x(t)}" x2="${x(t)}" y1="20" y2="156"/>`);
  svg.innerHTML = `<text x="4" y="14">ECG, the last ${ECG_SHOWN_MS / 1000} s, beats marked` +
                  `</text>${lines.map((p) => `<polyline points="${p.join(' ')}"/>`).join('')}` +
                  beats.join('');
}

async function connectStrap() {
  const missing = kepLive.missingBluetooth();
  if (missing) {
    say($('live-message'), missing, true);
    return;
  }
  say($('live-message'), 'Connecting…');
  startEcgSession();
  const result = await kepLive.connectEcg(kep.pmdService(), onEcgFrame, () => {
    say($('live-message'), 'The strap disconnected.', true);
  });
  say($('live-message'), result.ok ? `Connected to ${result.name}: ECG started.` : result.message,
      !result.ok);
}

// Save: a strap's ECG session as its raw stream (the samples with their times, which the tool
// reads back to the same beats and figures), otherwise the intervals received as an RR list.
function save() {
  if (ecg) {
    download('ecg-stream.csv', 'text/csv', ecg.saved.join(''));
    return;
  }
  const lines = kepPage.live.intervals.map((ms) => String(ms)).join('\n');
  download('rr-intervals.txt', 'text/plain', lines + (lines ? '\n' : ''));
}

function setUpLiveView() {
  $('connect').addEventListener('click', connectSensor);
  $('connect-ecg').addEventListener('click', connectStrap);
  $('replay').addEventListener('click', toggleReplay);
  $('measure').addEventListener('click', startMeasurement);
  $('save').addEventListener('click', save);
  drawTachogram();
}

// The controls work at once: a file chosen before the module is ready waits for it, with the
// busy mark saying so.
setUpOptions();
setUpFileView();
setUpLiveView();
work.start();
kepPage.ready = createKepModule().then(async (module) => {
  kep = module;
  kepWork.prepare(kep);
  bands = kep.indexBands();
  for (const name of kep.formatNames()) {
    $('format').add(new Option(name, name));
  }
  if (kepPage.worker) {
    await work.run({type: 'ping'}, 'Loading the analysis module…');
  }
  return true;
});
