// The page's work on a recording, done by the WebAssembly module: the files put in its file
// system and the tool's runs over them. Loaded in the page's worker (worker.js), so that a long
// recording does not hold up the page, and in the page itself where no worker can be started
// (a page opened from file://).
'use strict';

const kepWork = (() => {
  const RECORDINGS = '/recordings';
  const REPLAY = '/replay';
  const FIGURE = '/tmp/kep-figure.svg';

  function prepare(kep) {
    kep.FS.mkdir(RECORDINGS);
    kep.FS.mkdir(REPLAY);
    kep.FS.chdir(RECORDINGS);
  }

  function strings(kep, args) {
    const list = new kep.StringList();
    for (const arg of args) {
      list.push_back(arg);
    }
    return list;
  }

  // Puts the files in `folder`, replacing the ones before, and returns the name of the one to
  // analyse: the recording the tool finds in that folder (an annotation file, not its record
  // header; a signal record's header, not its signal files), or else the first file.
  function store(kep, folder, files) {
    const FS = kep.FS;
    for (const name of FS.readdir(folder)) {
      if (name !== '.' && name !== '..') {
        FS.unlink(folder + '/' + name);
      }
    }
    for (const file of files) {
      FS.writeFile(folder + '/' + file.name, file.bytes);
    }
    return kep.recordingIn(folder) || files[0].name;
  }

  // The tool's run, as from a shell in the folder of the files: {status, out, err, figure}.
  function runTool(kep, args, figure) {
    const list = strings(kep, args);
    try {
      return kep.runTool(list, figure || '');
    } finally {
      list.delete();
    }
  }

  // The tool's arguments for one part of the result; file names come after '--', so that a name
  // beginning with '-' is not taken for an option.
  const PARTS = {
    figure: (options, name) => [...options, '--json', '--plot', FIGURE, '--', name],
    text: (options, name) => [...options, '--', name],
    trace: (options, name) => [...options, '--trace', '--', name],
  };

  // The intervals the tool reads from the files with the options, for Replay.
  function intervals(kep, files, options) {
    const name = store(kep, REPLAY, files);
    kep.FS.chdir(REPLAY);
    const list = strings(kep, [...options, '--', name]);
    try {
      return kep.readIntervals(list);
    } finally {
      list.delete();
      kep.FS.chdir(RECORDINGS);
    }
  }

  // One request of the page: {type: 'ping'}, {type: 'store', files}, {type: 'run', part,
  // options, name}, {type: 'intervals', files, options}.
  function handle(kep, request) {
    switch (request.type) {
      case 'ping':
        return {ready: true};
      case 'store':
        return {name: store(kep, RECORDINGS, request.files)};
      case 'run': {
        const figure = request.part === 'figure' ? FIGURE : '';
        return runTool(kep, PARTS[request.part](request.options, request.name), figure);
      }
      case 'intervals':
        return intervals(kep, request.files, request.options);
      default:
        throw new Error('unknown request ' + request.type);
    }
  }

  return {prepare, handle};
})();
