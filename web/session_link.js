// A session carried in a link, so that a run can be shared with no server
// holding anything: the player's page with the session after its "#",
//
//   https://SITE/watch.html#s1.PAYLOAD
//
// PAYLOAD is the session's text deflated as a raw deflate stream (RFC 1951:
// CompressionStream("deflate-raw"), zlib's inflate with a negative window
// size on the desktop) in base64url without padding. A link keeps one check
// at least 300 frames after the one before (a check each 5 s of play rather
// than each 0.5 s), the first and the last; the player follows whatever
// checks there are. The desktop replays read and
// write the same links (session/session_link.h: --session LINK, --link).
//
//   sessionLink.make(bytes)  -> Promise of the link to watch.html beside this page
//   sessionLink.read(hash)   -> Promise of the session's bytes (location.hash given)
//   sessionLink.isLink(hash) -> whether the hash holds a session
(function () {
  'use strict';
  var mark = '#s1.';
  var checkFrames = 300;
  // The most a link's session may inflate to, as on the desktop.
  var mostBytes = 64 * 1024 * 1024;
  // The longest address Chromium opens.
  var longestLink = 2 * 1024 * 1024;

  // The first check, each one at least checkFrames after the last kept,
  // and the last, as on the desktop (session_link.h).
  function thin(text) {
    var lines = text.split(/(?<=\n)/);
    var frameOf = function (line) { return parseInt(line.slice(9), 10); };
    var last = -1;
    lines.forEach(function (line) { if (line.startsWith('#@ check ')) last = frameOf(line); });
    var kept = -1;
    return lines.filter(function (line) {
      if (!line.startsWith('#@ check ')) return true;
      var frame = frameOf(line);
      if (kept >= 0 && frame < kept + checkFrames && frame !== last) return false;
      kept = frame;
      return true;
    }).join('');
  }

  function toBase64url(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]+$/.test(text) || text.length % 4 === 1) return null;
    var plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(plain.length);
    for (var i = 0; i < plain.length; ++i) bytes[i] = plain.charCodeAt(i);
    return bytes;
  }

  function all(stream) {
    return new Response(stream).arrayBuffer().then(function (b) { return new Uint8Array(b); });
  }

  function make(bytes) {
    var text = thin(new TextDecoder().decode(bytes));
    var packed = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return all(packed).then(function (deflated) {
      var link = new URL('watch.html', location.href).href.replace(/#.*$/, '') + mark +
        toBase64url(deflated);
      if (link.length > longestLink) {
        throw new Error('the link would be ' + Math.round(link.length / 1024) +
          ' KB, longer than browsers open (2 MB): share the session file instead');
      }
      return link;
    });
  }

  function read(hash) {
    if (!hash.startsWith(mark)) return Promise.reject(new Error('the link holds no session'));
    var packed = fromBase64url(hash.slice(mark.length));
    if (!packed) {
      return Promise.reject(new Error('the link\'s session is not base64url text (A-Z, a-z, 0-9, - and _)'));
    }
    var reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    var parts = [];
    var size = 0;
    function next() {
      return reader.read().then(function (r) {
        if (r.done) {
          var bytes = new Uint8Array(size);
          var at = 0;
          parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
          return bytes;
        }
        size += r.value.length;
        if (size > mostBytes) {
          reader.cancel();
          throw new Error('the link\'s session is larger than 64 MB, more than a link carries');
        }
        parts.push(r.value);
        return next();
      }, function () {
        throw new Error('the link\'s session is cut short or damaged');
      });
    }
    return next();
  }

  window.sessionLink = {
    make: make,
    read: read,
    thin: thin,
    isLink: function (hash) { return hash.startsWith(mark); },
  };
})();

// "Copy link": the link of a session put on the clipboard, and shown in a
// note below the picture as well, for a browser that keeps the clipboard
// from pages; window.lastLink holds it for the tests.
(function () {
  'use strict';
  var shownMs = 8000;
  var timer = 0;

  function note() {
    var box = document.getElementById('link-note');
    if (box) return box;
    box = document.createElement('div');
    box.id = 'link-note';
    box.setAttribute('role', 'status');
    box.hidden = true;
    var line = document.createElement('span');
    var field = document.createElement('input');
    field.readOnly = true;
    field.addEventListener('focus', function () { field.select(); });
    box.appendChild(line);
    box.appendChild(field);
    document.body.appendChild(box);
    return box;
  }

  function say(text, link) {
    var box = note();
    box.firstChild.textContent = text;
    box.lastChild.hidden = !link;
    box.lastChild.value = link || '';
    box.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(function () {
      if (!box.contains(document.activeElement)) box.hidden = true;
    }, shownMs);
  }

  window.sessionLink.share = function (bytes) {
    return window.sessionLink.make(bytes).then(function (link) {
      window.lastLink = link;
      var size = (link.length / 1024).toFixed(1) + ' KB';
      var copied = navigator.clipboard && navigator.clipboard.writeText
        ? navigator.clipboard.writeText(link).then(function () { return true; }, function () { return false; })
        : Promise.resolve(false);
      return copied.then(function (done) {
        say(done ? 'Link copied (' + size + '): it plays this run in the player.'
                 : 'The link of this run (' + size + '), to copy:', link);
        return link;
      });
    }, function (error) {
      say('No link: ' + error.message + '.');
    });
  };
})();
