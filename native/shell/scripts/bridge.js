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
  const keyText = stringify(@KEY@);
  let nextId = 1;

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
    return '{"id":' + nextId++ + ',"cmd":' + stringify(toText(cmd)) + ',"key":' + keyText + ',' + body + '}';
  }

  // A reply is the text {"ok": bool, "value": …}.
  function settle(reply) {
    const outcome = parse(reply);
    if (outcome.ok === true) {
      return outcome.value;
    }
    throw outcome.value;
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
  Object.defineProperty(bridge, 'invoke', {
    value: invoke, writable: false, configurable: false, enumerable: true,
  });
  Object.defineProperty(window, '__ulmokBridge', {
    value: bridge, writable: false, configurable: false, enumerable: false,
  });
})();
