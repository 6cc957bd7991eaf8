// Link routing: a click on a link meant for a new target (target "_blank", or Ctrl or
// Shift held) with a web, mail or telephone address is cancelled and handed to the
// opener, which opens it with the system's default handler. Top-level documents only.
(function () {
  'use strict';
  // Taken now, before the page's own scripts could replace them.
  const NodeType = window.Node;
  const ParsedUrl = window.URL;
  const routedSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

  function firstAnchor(path) {
    for (let i = 0; i < path.length; i++) {
      const entry = path[i];
      if (entry instanceof NodeType && entry.nodeName.toUpperCase() === 'A') {
        return entry;
      }
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const anchor = firstAnchor(event.composedPath());
    if (anchor === null || !anchor.href) {
      return;
    }
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    // An address that does not parse throws here and the click goes on unchanged.
    const url = new ParsedUrl(anchor.href);
    if (routedSchemes.indexOf(url.protocol) < 0) {
      return;
    }
    event.preventDefault();
    // Not awaited: a refusal only surfaces as an unhandled rejection in the page.
    window.__ulmokBridge.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
