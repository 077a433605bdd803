// The live path's sources of Heart Rate Measurement values: a Bluetooth sensor through Web
// Bluetooth, or a recording replayed as the values a sensor would send.
'use strict';

const kepLive = (() => {
  const HEART_RATE_SERVICE = 0x180d;
  const HEART_RATE_MEASUREMENT = 0x2a37;
  const RR_INTERVALS_PRESENT = 0x10;
  const HEART_RATE_UINT16 = 0x01;

  // Why a connection failed, in words for the page.
  function describeConnectError(error, service = 'the heart-rate service') {
    switch (error && error.name) {
      case 'NotFoundError':
        return `No sensor chosen (or none offering ${service} was found).`;
      case 'SecurityError':
      case 'NotAllowedError':
        return 'Bluetooth was refused: allow this page to use Bluetooth in the browser\'s ' +
            'settings (the page must be served from https or 127.0.0.1).';
      case 'NetworkError':
        return 'The sensor could not be reached: check that it is on, worn and not paired ' +
            'with another device.';
      default:
        return 'The sensor could not be connected: ' + (error && error.message ? error.message
                                                                                : String(error));
    }
  }

  // What keeps this browser from Web Bluetooth, in words for the page; null if it has it.
  function missingBluetooth() {
    if (navigator.bluetooth) {
      return null;
    }
    if (!window.isSecureContext) {
      return `Web Bluetooth needs a secure context, and this page was opened from ` +
          `${location.origin}: open it from https://, from http://127.0.0.1 or ` +
          'http://localhost, or from a file, or try Replay.';
    }
    const brands = navigator.userAgentData ? navigator.userAgentData.brands : [];
    if (brands.some((brand) => /Chrom|Edge|Opera/.test(brand.brand))) {
      return 'Web Bluetooth is switched off in this browser: turn on ' +
          'chrome://flags/#enable-web-bluetooth (on Linux also ' +
          'chrome://flags/#enable-experimental-web-platform-features), restart it, or try Replay.';
    }
    return 'This browser has no Web Bluetooth (Firefox and Safari do not offer it): open the page ' +
        'in Chrome, Edge or Opera on a computer or an Android phone, or try Replay.';
  }

  // The bytes of a notification's value.
  function valueOf(event) {
    const view = event.target.value;
    return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  }

  // Asks the browser for a device with `request` (requestDevice's options) and connects to its
  // service `uuid`: {service, device} or {message} saying why not.
  async function serviceOf(request, uuid, onGone) {
    const missing = missingBluetooth();
    if (missing) {
      return {message: missing};
    }
    if (navigator.bluetooth.getAvailability && !(await navigator.bluetooth.getAvailability())) {
      return {message: 'Bluetooth is off or this computer has no Bluetooth adapter.'};
    }
    const device = await navigator.bluetooth.requestDevice(request);
    if (onGone) {
      device.addEventListener('gattserverdisconnected', onGone);
    }
    const server = await device.gatt.connect();
    return {device, service: await server.getPrimaryService(uuid)};
  }

  // Connects to a heart-rate sensor and calls onValue(Uint8Array) for every notification.
  // Resolves to {ok, name, message}.
  async function connect(onValue, onGone) {
    try {
      const {device, service, message} = await serviceOf(
          {filters: [{services: [HEART_RATE_SERVICE]}]}, HEART_RATE_SERVICE, onGone);
      if (message) {
        return {ok: false, message};
      }
      const characteristic = await service.getCharacteristic(HEART_RATE_MEASUREMENT);
      characteristic.addEventListener('characteristicvaluechanged',
                                      (event) => onValue(valueOf(event)));
      await characteristic.startNotifications();
      return {ok: true, name: device.name || 'heart-rate sensor'};
    } catch (error) {
      return {ok: false, message: describeConnectError(error)};
    }
  }

  // Connects to a chest strap's measurement service, starts its ECG and calls onFrame(Uint8Array)
  // for every data frame. `pmd` names the service and its commands ({service, controlPoint, data,
  // startEcg, stopEcg}). Resolves to {ok, name, stop} or {ok: false, message}.
  async function connectEcg(pmd, onFrame, onGone) {
    try {
      const {device, service, message} = await serviceOf(
          {filters: [{services: [pmd.service]}, {namePrefix: 'Polar'}],
           optionalServices: [pmd.service]},
          pmd.service, onGone);
      if (message) {
        return {ok: false, message};
      }
      const control = await service.getCharacteristic(pmd.controlPoint);
      const data = await service.getCharacteristic(pmd.data);
      // The strap answers a command on the control point: F0, the command, the measurement
      // type, then the status (0 = done).
      const answer = new Promise((resolve) => {
        control.addEventListener('characteristicvaluechanged', (event) => resolve(valueOf(event)),
                                 {once: true});
      });
      await control.startNotifications();
      data.addEventListener('characteristicvaluechanged', (event) => onFrame(valueOf(event)));
      await data.startNotifications();
      await control.writeValueWithResponse(new Uint8Array(pmd.startEcg));
      const status = await answer;
      if (status.length >= 4 && status[0] === 0xf0 && status[3] !== 0) {
        return {ok: false, message: `The strap did not start its ECG (its answer: status ` +
                                    `${status[3]}). Check that no other app is using it.`};
      }
      const stop = () => control.writeValueWithResponse(new Uint8Array(pmd.stopEcg));
      return {ok: true, name: device.name || 'chest strap', stop};
    } catch (error) {
      return {ok: false, message: describeConnectError(error, 'the ECG measurement service')};
    }
  }

  // A saved stream's text (a header line, then `time,ecg,...` rows: ns since 1970 and mV) as the
  // frames a strap would have sent: FRAME_SAMPLES samples each, time-stamped with the last one's
  // time in ns since 2000. Returns [{bytes, timeMs}] or {error}.
  const FRAME_SAMPLES = 73;  // what the strap sends at 130 Hz
  const PMD_EPOCH_NS = 946684800n * 1000000000n;

  function framesOf(text) {
    const rows = text.split(/\r?\n/).slice(1).filter((line) => line.trim() !== '');
    const frames = [];
    for (let first = 0; first < rows.length; first += FRAME_SAMPLES) {
      const chunk = rows.slice(first, first + FRAME_SAMPLES);
      const bytes = new Uint8Array(10 + 3 * chunk.length);
      let timeNs = 0n;
      for (let i = 0; i < chunk.length; i++) {
        const [time, millivolts] = chunk[i].split(',');
        if (!/^\d+$/.test(time) || !/^-?\d+(\.\d+)?$/.test(millivolts)) {
          return {error: `line ${first + i + 2} is not a time in ns and a value in mV`};
        }
        timeNs = BigInt(time);
        const uv = Math.round(Number(millivolts) * 1000);
        bytes[10 + 3 * i] = uv & 0xff;
        bytes[11 + 3 * i] = (uv >> 8) & 0xff;
        bytes[12 + 3 * i] = (uv >> 16) & 0xff;
      }
      new DataView(bytes.buffer).setBigUint64(1, timeNs - PMD_EPOCH_NS, true);
      frames.push({bytes, timeMs: Number(timeNs / 1000000n)});
    }
    return frames;
  }

  // Plays a saved stream's frames at `speed` times real time (0: as fast as the page takes them);
  // returns a function that stops it.
  function replayStream(frames, speed, onFrame, onEnd) {
    return play(frames.length, (i) => {
      onFrame(frames[i].bytes);
      const next = frames[i + 1];
      return speed > 0 && next ? Math.max(0, next.timeMs - frames[i].timeMs) / speed : 0;
    }, onEnd);
  }

  // The value a sensor would send for one interval of `ms` whole ms: RR in 1/1024 s, to the
  // nearest (which the decoder's rounding turns back into the same ms), and the rate it implies.
  function packetFor(ms) {
    const raw = Math.min(0xffff, Math.round(ms * 1024 / 1000));
    const rate = Math.round(60000 / Math.max(ms, 1));
    if (rate > 0xff) {
      return new Uint8Array([RR_INTERVALS_PRESENT | HEART_RATE_UINT16, rate & 0xff, rate >> 8,
                             raw & 0xff, raw >> 8]);
    }
    return new Uint8Array([RR_INTERVALS_PRESENT, rate, raw & 0xff, raw >> 8]);
  }

  // Plays intervals as values at `speed` times real time, or with speed 0 as fast as the page
  // takes them (a batch a turn, so that the page stays responsive); returns a function that
  // stops it.
  function replay(intervals, speed, onValue, onEnd) {
    return play(intervals.length, (i) => {
      onValue(packetFor(intervals[i]));
      return speed > 0 ? Math.max(0, intervals[i]) / speed : 0;
    }, onEnd);
  }

  // Calls send(i) for i = 0..count-1, each time waiting the ms it returns; returns a function
  // that stops it.
  function play(count, send, onEnd) {
    const batch = 64;  // sends a turn without waits
    let next = 0;
    let timer = null;
    const step = () => {
      let wait = 0;
      for (let sent = 0; sent < batch && wait === 0 && next < count; sent++) {
        wait = send(next++);
      }
      if (next >= count) {
        timer = null;
        onEnd();
        return;
      }
      timer = setTimeout(step, wait);
    };
    timer = setTimeout(step, 0);
    return () => {
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
        onEnd();
      }
    };
  }

  return {connect, connectEcg, replay, replayStream, framesOf, play, packetFor, missingBluetooth, describeConnectError};
})();
