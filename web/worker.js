// The page's worker: the tool's runs over a recording, off the page's thread.
'use strict';

importScripts('kep.js', 'work.js');

const kepModule = createKepModule().then((kep) => {
  kepWork.prepare(kep);
  return kep;
});

onmessage = async (event) => {
  const {id, request} = event.data;
  const kep = await kepModule;
  try {
    postMessage({id, ok: true, result: kepWork.handle(kep, request)});
  } catch (error) {
    postMessage({id, ok: false, error: String(error && error.message || error)});
  }
};
