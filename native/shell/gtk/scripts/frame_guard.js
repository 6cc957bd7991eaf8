// Runs first in every frame. Script message handlers are visible to every
// frame and say nothing about which frame posted, so a frame below the top
// document loses the native channel before any of its own scripts runs: the
// handler list reads as empty and every handler's postMessage throws. Both
// are replaced for good (not configurable), so the frame cannot restore them
// from its own realm.
(function () {
  'use strict';
  if (window === window.top) {
    return;
  }
  const namespace = window.webkit;
  if (!namespace) {
    return;
  }
  const none = Object.freeze(Object.create(null));
  Object.defineProperty(Object.getPrototypeOf(namespace), 'messageHandlers', {
    get: function () { return none; },
    enumerable: true,
    configurable: false,
  });
  if (typeof UserMessageHandler === 'function') {
    Object.defineProperty(UserMessageHandler.prototype, 'postMessage', {
      value: function () {
        throw new TypeError('the native channel is not available in frames');
      },
      writable: false,
      enumerable: true,
      configurable: false,
    });
  }
})();
