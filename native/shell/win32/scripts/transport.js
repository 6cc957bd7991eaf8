// The transport handed to the bridge script: (text, settle) posts one message
// text through the engine's message channel, framed as "<n>:<text>" with a
// call number n, and returns a promise of settle(reply text) for the reply
// that comes back as "<n>:<reply>". Everything it uses is taken now, while the
// document starts, before any page script could replace it; the pending calls
// live in an object without a prototype, which no page script can reach.
(function () {
  const channel = window.chrome.webview;
  const send = channel.postMessage;
  const apply = Reflect.apply;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const PromiseType = Promise;
  const pending = Object.create(null);
  let next = 1;
  apply(channel.addEventListener, channel, ['message', function (event) {
    const data = event.data;
    if (typeof data !== 'string') {
      return;
    }
    const colon = apply(indexOf, data, [':']);
    if (colon < 1) {
      return;
    }
    const number = apply(slice, data, [0, colon]);
    const settle = pending[number];
    if (settle === undefined) {
      return;
    }
    delete pending[number];
    settle(apply(slice, data, [colon + 1]));
  }]);
  return function (text, settle) {
    const number = '' + next++;
    return new PromiseType(function (resolve, reject) {
      pending[number] = function (reply) {
        try {
          resolve(settle(reply));
        } catch (error) {
          reject(error);
        }
      };
      apply(send, channel, [number + ':' + text]);
    });
  };
})()
