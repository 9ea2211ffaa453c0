// Starts the program named by the page's <body data-program>, shows why when
// it cannot run, and says so when it has ended, with a way to start again.
(function () {
  'use strict';
  var program = document.body.dataset.program;
  var message = document.getElementById('message');

  function say(text, offerRestart) {
    message.textContent = '';
    var line = document.createElement('p');
    line.textContent = text;
    message.appendChild(line);
    if (offerRestart) {
      var again = document.createElement('button');
      again.id = 'again';
      again.textContent = 'Start again';
      again.addEventListener('click', function () { location.reload(); });
      message.appendChild(again);
      window.addEventListener('keydown', function (event) {
        if (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space') {
          location.reload();
        }
      });
      again.focus();
    }
    message.hidden = false;
    document.body.dataset.state = offerRestart ? 'ended' : 'failed';
  }

  // The picture as large as the window allows, its aspect kept, at whole
  // pixel positions. The controls go into the black bars beside or above it
  // when they fit there; otherwise they sit over the picture and fade out
  // while the mouse and the fingers rest.
  var canvas = document.getElementById('screen');
  var bar = document.getElementById('bar');
  var margin = 8;
  var restMs = 2000;
  var fadeTimer = 0;

  function fits(element, width, height) {
    return element.offsetWidth <= width && element.offsetHeight <= height;
  }

  function place() {
    var W = window.innerWidth, H = window.innerHeight;
    var scale = Math.min(W / canvas.width, H / canvas.height);
    var width = Math.min(W, Math.round(canvas.width * scale));
    var height = Math.min(H, Math.round(canvas.height * scale));
    var left = Math.floor((W - width) / 2), top = Math.floor((H - height) / 2);
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';

    bar.classList.remove('column', 'faded');
    bar.style.maxWidth = '';
    bar.dataset.place = 'above';
    if (fits(bar, W - 2 * margin, top - 2 * margin)) return;
    var side = W - left - width;
    bar.classList.add('column');
    bar.style.maxWidth = Math.max(0, side - 2 * margin) + 'px';
    bar.dataset.place = 'beside';
    if (fits(bar, side - 2 * margin, H - 2 * margin)) return;
    bar.classList.remove('column');
    bar.style.maxWidth = '';
    bar.dataset.place = 'over';
    wake();
  }

  // A movement or a touch shows the controls over the picture again.
  function wake() {
    clearTimeout(fadeTimer);
    if (bar.dataset.place !== 'over') return;
    bar.classList.remove('faded');
    fadeTimer = setTimeout(function () {
      if (!bar.contains(document.activeElement) && !bar.matches(':hover')) bar.classList.add('faded');
      else wake();
    }, restMs);
  }

  place();
  window.addEventListener('resize', place);
  document.addEventListener('fullscreenchange', place);
  ['mousemove', 'pointerdown', 'touchstart'].forEach(function (type) {
    window.addEventListener(type, wake, {passive: true});
  });

  document.getElementById('fullscreen').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (window.Module && Module.toggleFullScreen) {
      Module.toggleFullScreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  });

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('This browser does not run WebAssembly, which ' + program +
        ' is built as, so it cannot start. A current Chromium, Firefox or Safari runs it.', false);
    return;
  }
  var probe = document.createElement('canvas');
  if (!probe.getContext || !probe.getContext('2d')) {
    say('This browser cannot draw on a canvas, which ' + program +
        ' needs to show its picture, so it cannot start.', false);
    return;
  }

  window.Module = {
    screenFailed: function (reason) {
      say(program + ' cannot show its picture: ' + reason + '.', false);
    },
    onAbort: function (what) {
      say(program + ' stopped with an error (' + what + ').', true);
    },
    onRuntimeInitialized: function () {
      document.body.dataset.state = 'running';
      Module.ccall('main', 'number', ['number', 'number'], [0, 0], {async: true}).then(
        function () { say(program + ' has ended. Press Enter or the button to start it again.', true); },
        function (error) { say(program + ' stopped with an error (' + error + ').', true); });
    },
  };
  // The build with 128-bit vectors where the browser validates a module
  // that uses them (i32x4.splat), the plain one elsewhere.
  var vectors = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                10, 8, 1, 6, 0, 65, 0, 253, 17, 11]);
  var simd = false;
  try {
    simd = WebAssembly.validate(vectors);
  } catch (error) {
    simd = false;
  }
  document.body.dataset.build = simd ? 'simd' : 'plain';
  var script = document.createElement('script');
  script.src = (simd ? 'simd/' : '') + program + '.js';
  script.onerror = function () {
    say('The file ' + program + '.js could not be loaded from the server.', false);
  };
  document.body.appendChild(script);
})();
