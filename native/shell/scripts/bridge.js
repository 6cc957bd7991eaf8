// Page side of the command bridge. Placeholders in @...@ are filled in by the
// shell for each page: the per-run key, the labels and the transport, a
// function that posts one message text and returns a promise of the reply.
(function () {
  'use strict';
  if (window.__ulmokBridge) {
    return;
  }
  const invocationKey = @KEY@;
  const post = @TRANSPORT@;
  let nextId = 1;

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function encode(cmd, args) {
    const message = { id: nextId++, cmd: String(cmd), key: invocationKey };
    if (args instanceof ArrayBuffer) {
      message.bytes = base64(new Uint8Array(args));
    } else if (ArrayBuffer.isView(args)) {
      message.bytes = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      message.payload = args === undefined ? {} : args;
    }
    return JSON.stringify(message);
  }

  function invoke(cmd, args = {}, options) {
    void options;
    return new Promise(function (resolve, reject) {
      Promise.resolve(post(encode(cmd, args))).then(function (reply) {
        const outcome = typeof reply === 'string' ? JSON.parse(reply) : reply;
        if (outcome && outcome.ok === true) {
          resolve(outcome.value);
        } else {
          reject(outcome ? outcome.value : 'the bridge returned no answer');
        }
      }, reject);
    });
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
