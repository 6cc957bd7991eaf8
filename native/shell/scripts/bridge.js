// Page side of the command bridge. Placeholders in @...@ are filled in by the
// shell for each page: the per-run key, the labels and the transport, a
// function (text, settle) that posts one message text and returns a promise
// of settle(reply text).
(function () {
  'use strict';
  if (window.__ulmokBridge) {
    return;
  }
  const post = @TRANSPORT@;
  // Taken now, before any page script could replace them.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const rejected = Promise.reject.bind(Promise);
  const apply = Reflect.apply;
  const toText = String;
  const fromCharCode = String.fromCharCode;
  const encodeBase64 = window.btoa;
  const decodeBase64 = window.atob;
  const charCodeAt = String.prototype.charCodeAt;
  const callbacks = new Map();
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const keyText = stringify(@KEY@);
  // Callback ids start at random so that an event meant for a page that has
  // just gone never finds a callback of the next one.
  let nextCallback = Math.floor(Math.random() * 0x40000000) + 1;

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += apply(fromCharCode, null, bytes.subarray(i, i + 0x8000));
    }
    return apply(encodeBase64, window, [text]);
  }

  // The message text is put together directly: one stringify for the
  // arguments, none for the envelope.
  function encode(cmd, args) {
    let body;
    if (args instanceof ArrayBuffer) {
      body = '"bytes":"' + base64(new Uint8Array(args)) + '"';
    } else if (ArrayBuffer.isView(args)) {
      body = '"bytes":"' + base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) + '"';
    } else {
      // Arguments with no JSON form (a function, a symbol) send no payload.
      const payload = stringify(args);
      body = payload === undefined ? '"payload":{}' : '"payload":' + payload;
    }
    return '{"cmd":' + stringify(toText(cmd)) + ',"key":' + keyText + ',' + body + '}';
  }

  function arrayBuffer(encoded) {
    const text = apply(decodeBase64, window, [encoded]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = apply(charCodeAt, text, [i]);
    }
    return bytes.buffer;
  }

  // A reply is the text {"ok": bool, "value": …} or {"ok": bool, "bytes": base64}.
  function settle(reply) {
    const outcome = parse(reply);
    const value = typeof outcome.bytes === 'string' ? arrayBuffer(outcome.bytes) : outcome.value;
    if (outcome.ok === true) {
      return value;
    }
    throw value;
  }

  // Native code calls back into the page by id: events reach their
  // listeners this way. A callback made with `once` is forgotten after its
  // first call.
  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    apply(mapSet, callbacks, [id, { callback, once }]);
    return id;
  }

  function unregisterCallback(id) {
    apply(mapDelete, callbacks, [id]);
  }

  function runCallback(id, data) {
    const entry = apply(mapGet, callbacks, [id]);
    if (entry === undefined) {
      return;
    }
    if (entry.once) {
      apply(mapDelete, callbacks, [id]);
    }
    try {
      apply(entry.callback, window, [data]);
    } catch (error) {
      // One listener's failure must not stop the next one's delivery.
      setTimeout(() => { throw error; });
    }
  }

  function invoke(cmd, args = {}, options) {
    void options;
    let text;
    try {
      text = encode(cmd, args);
    } catch (error) {
      return rejected(error);
    }
    return post(text, settle);
  }

  Object.defineProperty(window, 'inUlmokShell', {
    value: true, writable: false, configurable: false, enumerable: false,
  });
  const bridge = {
    plugins: {},
    metadata: {
      currentWindow: { label: @WINDOW_LABEL@ },
      currentWebview: { label: @WEBVIEW_LABEL@, windowLabel: @WINDOW_LABEL@ },
    },
    pattern: { pattern: @PATTERN@ },
  };
  for (const [name, value] of [['invoke', invoke], ['transformCallback', transformCallback],
    ['unregisterCallback', unregisterCallback], ['runCallback', runCallback]]) {
    Object.defineProperty(bridge, name, {
      value, writable: false, configurable: false, enumerable: true,
    });
  }
  Object.defineProperty(window, '__ulmokBridge', {
    value: bridge, writable: false, configurable: false, enumerable: false,
  });
})();
