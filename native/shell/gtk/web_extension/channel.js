// Run by the web extension in the top document's main world when its window
// object is cleared, before any script of the document. Given the name to
// install under and the native send(text, resolve), it installs the channel
// function on the window for good and returns settled(), which the extension
// calls once it has resolved the promises of a batch of replies.
//
// Promises resolved from outside the page's own tasks would have their
// reactions wait for the page's next task, whenever that comes. settled()
// dispatches an event to a listener of our own: leaving that listener is
// leaving script for the engine, which runs the waiting reactions then and
// there. (A message to a port or a timer would also run them, a task later:
// the port message travels through another process, and either way cost a
// sequential call about twice the time in the web process.)
(function (name, send) {
  'use strict';
  const Promise_ = Promise;
  const Event_ = Event;
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const target = new EventTarget();
  target.addEventListener('settled', function () {});
  Object.defineProperty(window, name, {
    value: function (text) {
      return new Promise_(function (resolve) { send(text, resolve); });
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
  return function () { apply(dispatch, target, [new Event_('settled')]); };
})
