// The game pages' sharing controls, beside the program: "Record" hands over
// the play so far as a session file, which the replays and the player take;
// "Save picture" the picture shown as a PNG, as F12 does on the desktop
// (the browser keeps F12 for itself); "Copy link" the play so far as a link
// to the page's player that carries the session itself (session_link.js);
// "Watch a session" opens a session file, picked or dropped on the page, in
// the page's player (watch.html).
(function () {
  'use strict';
  var program = document.body.dataset.program;
  var bar = document.getElementById('bar');

  // "2026-12-25-174501": when a file was made, in the viewer's time.
  function stamp() {
    var d = new Date();
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + '-' +
      two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
  }

  function download(blob, name) {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  }

  function button(id, text, act) {
    var b = document.createElement('button');
    b.id = id;
    b.type = 'button';
    b.textContent = text;
    // The game's keys stay the game's: a button kept in focus would take
    // Space and Enter.
    b.addEventListener('click', function (event) { event.currentTarget.blur(); act(); });
    bar.appendChild(document.createTextNode(' '));
    bar.appendChild(b);
    return b;
  }

  // The session as recorded up to the last frame (page_session.cpp): the
  // program writes each frame as it ends, so any moment between two frames
  // gives a whole session. Called straight: ccall would wait for the
  // program's main, which sleeps between frames, to end.
  function sessionText() {
    if (!window.Module || !Module._pageSession || !Module.HEAPU8) return '';
    var at = Module._pageSession();
    var size = Module._pageSessionSize();
    return new TextDecoder().decode(Module.HEAPU8.subarray(at, at + size));
  }

  button('record', 'Record', function () {
    var text = sessionText();
    if (text) download(new Blob([text], {type: 'text/plain'}), program + '-' + stamp() + '.session');
  });

  // The canvas holds the picture shown, pixel for pixel.
  button('picture', 'Save picture', function () {
    var canvas = document.getElementById('screen');
    canvas.toBlob(function (png) {
      if (png) download(png, program + '-' + stamp() + '.png');
    }, 'image/png');
  });

  button('link', 'Copy link', function () {
    var text = sessionText();
    if (text) sessionLink.share(new TextEncoder().encode(text));
  });

  // The player is a page of its own; the session goes to it in the
  // browser's IndexedDB (session_store.js).
  function watch(file) {
    sessionStore.put(file, file.name).then(function () {
      location.href = 'watch.html';
    }, function () {
      // Not kept: the player's page asks for it itself.
      location.href = 'watch.html#not-kept';
    });
  }
  var picker = document.createElement('input');
  picker.type = 'file';
  picker.id = 'watch-file';
  picker.hidden = true;
  picker.addEventListener('change', function () { if (picker.files[0]) watch(picker.files[0]); });
  bar.appendChild(picker);
  button('watch', 'Watch a session', function () { picker.click(); });
  window.addEventListener('dragover', function (event) { event.preventDefault(); });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    var file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) watch(file);
  });
})();
