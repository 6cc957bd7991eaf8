// Link routing: a click on a link meant for a new target (target "_blank", or Ctrl or
// Shift held) with a web, mail or telephone address is cancelled and handed to the
// opener, which opens it with the system's default handler. Top-level documents of the
// local origin only: any other page's links are left to the window, which hands new
// windows to the default browser itself (native/shell/page_policy.hpp).
(function () {
  'use strict';
  // The local origin as each backend's engine has it (Bridge::classifyOrigin).
  if (location.protocol !== 'ulmok:' && location.hostname !== 'ulmok.localhost') {
    return;
  }
  // Taken now, before the page's own scripts could replace them.
  const apply = Reflect.apply;
  const describe = Object.getOwnPropertyDescriptor;
  const getter = function (type, name) {
    const descriptor = type ? describe(type.prototype, name) : undefined;
    return descriptor ? descriptor.get : undefined;
  };
  const nodeName = getter(window.Node, 'nodeName');
  const baseUri = getter(window.Node, 'baseURI');
  const htmlHref = getter(window.HTMLAnchorElement, 'href');
  const htmlTarget = getter(window.HTMLAnchorElement, 'target');
  const svgHref = getter(window.SVGAElement, 'href');
  const svgTarget = getter(window.SVGAElement, 'target');
  const animatedValue = getter(window.SVGAnimatedString, 'baseVal');
  const composedPath = window.Event.prototype.composedPath;
  const toUpperCase = String.prototype.toUpperCase;
  const indexOf = Array.prototype.indexOf;
  const ParsedUrl = window.URL;
  const routedSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

  // A getter of the platform applied to an object it does not belong to throws.
  // That tells a node from any other object, and an HTML or SVG anchor from any
  // other element, whichever window's script created it (instanceof would only
  // know this window's own).
  function read(get, object) {
    if (get === undefined) return undefined;
    try {
      return apply(get, object, []);
    } catch (e) {
      return undefined;
    }
  }

  function firstAnchor(path) {
    for (let i = 0; i < path.length; i++) {
      const name = read(nodeName, path[i]);
      if (typeof name === 'string' && apply(toUpperCase, name, []) === 'A') return path[i];
    }
    return null;
  }

  // The anchor's address, its target and the base to resolve the address
  // against; an SVG anchor holds both as animated strings and resolves its
  // address only when followed.
  function linkOf(anchor) {
    const href = read(htmlHref, anchor);
    if (typeof href === 'string') return { href: href, target: read(htmlTarget, anchor), base: undefined };
    const animated = read(svgHref, anchor);
    if (animated === undefined) return null;
    return {
      href: read(animatedValue, animated),
      target: read(animatedValue, read(svgTarget, anchor)),
      base: read(baseUri, anchor),
    };
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const anchor = firstAnchor(apply(composedPath, event, []));
    const link = anchor === null ? null : linkOf(anchor);
    if (link === null || !link.href) {
      return;
    }
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    // An address that does not parse throws here and the click goes on unchanged.
    const url = new ParsedUrl(link.href, link.base);
    if (apply(indexOf, routedSchemes, [url.protocol]) < 0) {
      return;
    }
    event.preventDefault();
    // Not awaited: a refusal only surfaces as an unhandled rejection in the page.
    window.__ulmokBridge.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
