// Run by the web extension in the top document's main world when its window
// object is cleared, before any script of the document. Given the name to
// install under, the native send(text, resolve) and drain(), it installs the
// channel function on the window for good and returns wake(), which the
// extension calls when replies are waiting. The replies are then handed out
// in a task of the document's own event loop (a message to a port of our
// own): the promise reactions they start run when that task ends, as after
// any task, and not whenever the page next happens to run a task.
(function (name, send, drain) {
  'use strict';
  const Promise_ = Promise;
  const apply = Reflect.apply;
  const postMessage = MessagePort.prototype.postMessage;
  const ports = new MessageChannel();
  const waker = ports.port2;
  ports.port1.onmessage = function () { drain(); };
  Object.defineProperty(window, name, {
    value: function (text) {
      return new Promise_(function (resolve) { send(text, resolve); });
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
  return function () { apply(postMessage, waker, [null]); };
})
