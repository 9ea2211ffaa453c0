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

  // The picture and the controls (layout.js); the on-screen keys go where
  // the picture leaves room for them.
  var canvas = document.getElementById('screen');
  var bar = document.getElementById('bar');
  var margin = 8;

  // On a touch screen, the arena pages' on-screen keys: below the picture
  // where the black bar there is deep enough, else beside it, else over
  // its bottom corners.
  var touch = document.getElementById('touch');
  var touchScreen = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  if (touch && touchScreen) touch.hidden = false;

  function put(element, x, y) {
    element.style.left = Math.round(x) + 'px';
    element.style.top = Math.round(y) + 'px';
  }

  function placeTouch(W, H, left, top, width, height) {
    if (!touch || touch.hidden) return;
    var steer = document.getElementById('steer');
    var act = document.getElementById('act');
    var extras = document.getElementById('extras');
    var below = H - top - height, right = W - left - width;
    touch.classList.remove('row', 'over');
    touch.style.setProperty('--key', '56px');
    touch.classList.add('row');
    if (below >= steer.offsetHeight + extras.offsetHeight + 3 * margin &&
        W >= steer.offsetWidth + act.offsetWidth + 3 * margin) {
      put(extras, (W - extras.offsetWidth) / 2, top + height + margin);
      put(steer, margin, H - margin - steer.offsetHeight);
      put(act, W - margin - act.offsetWidth, H - margin - act.offsetHeight);
      return;
    }
    touch.classList.remove('row');
    var key = Math.min(56, Math.floor((Math.min(left, right) - 2 * margin - 8) / 2));
    if (key >= 40) {
      touch.style.setProperty('--key', key + 'px');
      var barBeside = bar.dataset.place === 'beside' ? bar.offsetHeight + margin : 0;
      if (extras.offsetHeight + steer.offsetHeight + 3 * margin <= H &&
          barBeside + act.offsetHeight + 2 * margin <= H) {
        put(extras, (left - extras.offsetWidth) / 2, margin);
        put(steer, (left - steer.offsetWidth) / 2, H - margin - steer.offsetHeight);
        put(act, left + width + (right - act.offsetWidth) / 2, H - margin - act.offsetHeight);
        return;
      }
    }
    touch.style.setProperty('--key', '56px');
    touch.classList.add('row', 'over');
    put(steer, left + margin, top + height - margin - steer.offsetHeight);
    put(act, left + width - margin - act.offsetWidth, top + height - margin - act.offsetHeight);
    put(extras, left + (width - extras.offsetWidth) / 2, top + height - margin - extras.offsetHeight);
  }

  // The keys under the fingers are held, all at once if need be; a finger
  // that slides off a key lets it go, and one that slides onto another
  // holds that one.
  var fingers = {};  // key name -> its control, for the keys fingers hold
  function touchesChanged(event) {
    var now = {};
    for (var i = 0; i < event.touches.length; ++i) {
      var at = event.touches[i];
      var under = document.elementFromPoint(at.clientX, at.clientY);
      var control = under && under.closest ? under.closest('#touch [data-key]') : null;
      if (control) now[control.dataset.key] = control;
    }
    if (event.target.closest && event.target.closest('#touch')) event.preventDefault();
    var running = window.Module && Module.holdKey;
    Object.keys(fingers).forEach(function (name) {
      if (now[name]) return;
      fingers[name].classList.remove('held');
      if (running) Module.holdKey('touch', name, false);
    });
    Object.keys(now).forEach(function (name) {
      if (fingers[name]) return;
      now[name].classList.add('held');
      if (running) Module.holdKey('touch', name, true);
    });
    fingers = now;
  }

  // A page without on-screen keys takes a finger on the picture as its one
  // key, held while the finger is down, and at least until the program has
  // looked at the keys once since it went down: the keys are sampled, and a
  // quick tap between two looks would otherwise be no press at all.
  var tapKey = document.body.dataset.tap;
  var tapPolls = -1;  // the polls when the finger went down; -1: no finger
  function releaseTapOnceSeen() {
    if (tapPolls < 0) return;
    if (Module.keyPolls() === tapPolls) {
      setTimeout(releaseTapOnceSeen, 4);
      return;
    }
    tapPolls = -1;
    Module.holdKey('touch', tapKey, false);
  }
  function tapsChanged(event) {
    if (!(window.Module && Module.holdKey)) return;
    var down = false;
    for (var i = 0; i < event.touches.length; ++i) {
      var target = event.touches[i].target;
      if (!(target.closest && target.closest('#bar, #message, #link-note'))) down = true;
    }
    if (down) {
      if (tapPolls < 0) tapPolls = Module.keyPolls();
      Module.holdKey('touch', tapKey, true);
    } else {
      releaseTapOnceSeen();
    }
  }

  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    if (touch) window.addEventListener(type, touchesChanged, {passive: false});
    else if (tapKey) window.addEventListener(type, tapsChanged, {passive: true});
  });

  pictureLayout(canvas, bar, placeTouch);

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
        function () {
          // A program that could not start has said why already.
          if (document.body.dataset.state === 'failed') return;
          var how = touchScreen ? 'Tap the button' : 'Press Enter or the button';
          say(program + ' has ended. ' + how + ' to start it again.', true);
        },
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
