// The transport handed to the bridge script: (text, settle) posts one message
// text to the script message handler "ulmok" and returns a promise of
// settle(reply text). Everything it uses is taken now, while the document
// starts, before any page script could replace it. A reply arrives as the
// message of the engine's rejection (see PendingReply::answer) and is handed
// on as the text it is; any other rejection stays one.
(function () {
  const handler = window.webkit.messageHandlers.ulmok;
  const send = handler.postMessage;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const startsWith = String.prototype.startsWith;
  return function (text, settle) {
    return apply(then, apply(send, handler, [text]), [undefined, function (error) {
      const reply = error instanceof Error ? error.message : undefined;
      if (typeof reply === 'string' && apply(startsWith, reply, ['{"ok":'])) return settle(reply);
      throw error;
    }]);
  };
})()
