// The transport handed to the bridge script: (text, settle) posts one message
// text through the channel the web extension installed on the top document's
// window (web_extension/channel.js) and returns a promise of settle(reply
// text). Everything it uses is taken now, while the document starts, before
// any page script could replace it. Frames have no channel: there, and
// wherever the extension is missing, every call is rejected.
(function () {
  const send = window.@CHANNEL@;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const rejected = Promise.reject.bind(Promise);
  const Failure = Error;
  if (typeof send !== 'function') {
    return function () {
      return rejected(new Failure('the native channel is not available'));
    };
  }
  return function (text, settle) {
    return apply(then, send(text), [settle]);
  };
})()
