// The live path's sources of Heart Rate Measurement values: a Bluetooth sensor through Web
// Bluetooth, or a recording replayed as the values a sensor would send.
'use strict';

const kepLive = (() => {
  const HEART_RATE_SERVICE = 0x180d;
  const HEART_RATE_MEASUREMENT = 0x2a37;
  const RR_INTERVALS_PRESENT = 0x10;
  const HEART_RATE_UINT16 = 0x01;

  // Why a connection failed, in words for the page.
  function describeConnectError(error) {
    switch (error && error.name) {
      case 'NotFoundError':
        return 'No sensor chosen (or none offering the heart-rate service was found).';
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

  // Connects to a heart-rate sensor and calls onValue(Uint8Array) for every notification.
  // Resolves to {ok, name, message}.
  async function connect(onValue, onGone) {
    if (!navigator.bluetooth) {
      return {
        ok: false,
        message: 'This browser has no Web Bluetooth: use a Chromium-based browser (Chrome, Edge, ' +
            'Opera) on a computer or Android phone, or try Replay.',
      };
    }
    try {
      if (navigator.bluetooth.getAvailability && !(await navigator.bluetooth.getAvailability())) {
        return {ok: false, message: 'Bluetooth is off or this computer has no Bluetooth adapter.'};
      }
      const device = await navigator.bluetooth.requestDevice(
          {filters: [{services: [HEART_RATE_SERVICE]}]});
      if (onGone) {
        device.addEventListener('gattserverdisconnected', onGone);
      }
      const server = await device.gatt.connect();
      const service = await server.getPrimaryService(HEART_RATE_SERVICE);
      const characteristic = await service.getCharacteristic(HEART_RATE_MEASUREMENT);
      characteristic.addEventListener('characteristicvaluechanged', (event) => {
        const view = event.target.value;
        onValue(new Uint8Array(view.buffer, view.byteOffset, view.byteLength));
      });
      await characteristic.startNotifications();
      return {ok: true, name: device.name || 'heart-rate sensor'};
    } catch (error) {
      return {ok: false, message: describeConnectError(error)};
    }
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

  // Plays intervals as values at `speed` times real time; returns a function that stops it.
  function replay(intervals, speed, onValue, onEnd) {
    let next = 0;
    let timer = null;
    const step = () => {
      if (next >= intervals.length) {
        timer = null;
        onEnd();
        return;
      }
      const ms = intervals[next++];
      onValue(packetFor(ms));
      timer = setTimeout(step, Math.max(0, ms) / speed);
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

  return {connect, replay, packetFor};
})();
