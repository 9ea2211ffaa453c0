// The page's side of the canvas backend: the canvas, the key states, full
// screen and the ways the program's loop gives the browser its turn. Linked
// into each program with --js-library; the C++ side is display_web.cpp.
mergeInto(LibraryManager.library, {
  $canvasBackend: {
    canvas: null,
    context: null,
    image: null,        // an ImageData over the program's RGBA staging buffer
    imageAt: 0,
    staged: null,       // where the staging buffer is, and its size
    stagedWidth: 0,
    stagedHeight: 0,
    // What changed in it since the last put, [x, y, w, h] each, once: an
    // unpaced program changes the same parts at each of its turns.
    pending: [],
    pendingKeys: {},
    frameAsked: false,
    keys: 0,            // where the program's key states are, one byte a key
    keyCount: 0,
    polls: 0,           // where its count of key polls is, a 32-bit word
    codes: {},          // KeyboardEvent.code -> scan code
    held: [],           // per scan code, the sources holding the key, a bit each
    sources: {keyboard: 1, touch: 2, gamepad: 4},
    padCodes: [],       // the scan code of each control, in the order below
    padHeld: {},        // scan code -> true, for the keys the gamepads hold
    padPolling: false,
    pressPending: false,
    pressWaiter: null,
    channel: null,
    posted: [],
    listening: false,

    // Runs `callback` as a task of its own, after what the browser has queued.
    post: function(callback) {
      var backend = canvasBackend;
      if (!backend.channel) {
        backend.channel = new MessageChannel();
        backend.channel.port1.onmessage = function() {
          var waiting = backend.posted;
          backend.posted = [];
          for (var i = 0; i < waiting.length; ++i) waiting[i]();
        };
      }
      backend.posted.push(callback);
      backend.channel.port2.postMessage(0);
    },

    // The staged picture goes to the canvas in the browser's next animation
    // frame, once whatever the program staged meanwhile: an unpaced program
    // stages far more often than the browser paints, and only the latest
    // picture is painted anyway.
    putPending: function() {
      var backend = canvasBackend;
      backend.frameAsked = false;
      var rects = backend.pending;
      backend.pending = [];
      backend.pendingKeys = {};
      if (!backend.context || rects.length === 0) return;
      var pixels = backend.staged, width = backend.stagedWidth, height = backend.stagedHeight;
      if (!backend.image || backend.image.data.buffer !== HEAPU8.buffer || backend.imageAt !== pixels) {
        backend.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                      width, height);
        backend.imageAt = pixels;
      }
      for (var i = 0; i < rects.length; ++i) {
        var r = rects[i];
        backend.context.putImageData(backend.image, 0, 0, r[0], r[1], r[2], r[3]);
      }
    },

    releaseAll: function() {
      var backend = canvasBackend;
      backend.held = [];
      backend.padHeld = {};
      if (backend.keys) HEAPU8.fill(0, backend.keys, backend.keys + backend.keyCount);
    },

    // Whether `source` (a bit of `sources`) holds key `code`: a key is down
    // while any source holds it, so that a finger lifted from a control
    // does not release the same key held on the keyboard or a gamepad.
    hold: function(source, code, down) {
      var backend = canvasBackend;
      if (!backend.keys || code < 0 || code >= backend.keyCount) return;
      var holders = backend.held[code] | 0;
      holders = down ? holders | source : holders & ~source;
      backend.held[code] = holders;
      HEAPU8[backend.keys + code] = holders ? 1 : 0;
    },

    // A key went down: it ends a wait for a key press.
    pressed: function() {
      var backend = canvasBackend;
      backend.pressPending = true;
      var waiter = backend.pressWaiter;
      if (waiter) {
        backend.pressWaiter = null;
        backend.pressPending = false;
        setTimeout(waiter, 0);
      }
    },

    // The page's own controls (touch, gamepads) press keys by the name the
    // keyboard gives them, so that they give exactly the keyboard's codes.
    holdNamed: function(sourceName, name, down) {
      var backend = canvasBackend;
      var source = backend.sources[sourceName];
      var code = backend.codes[name];
      if (!source || typeof code !== 'number' || code < 0 || code >= backend.keyCount) return;
      var was = ((backend.held[code] | 0) & source) !== 0;
      backend.hold(source, code, down);
      if (down && !was) backend.pressed();
    },

    // Lets go of every key `sourceName` holds.
    releaseNamed: function(sourceName) {
      var backend = canvasBackend;
      var source = backend.sources[sourceName];
      for (var code = 0; code < backend.held.length; ++code) {
        if ((backend.held[code] | 0) & source) backend.hold(source, code, false);
      }
    },

    toggleFullScreen: function() {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(function() {});
      }
    },

    onKey: function(event, down) {
      if (down && event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
        event.preventDefault();
        if (!event.repeat) canvasBackend.toggleFullScreen();
      }
      var code = canvasBackend.codes[event.code];
      if (typeof code !== 'number') return;
      // Arrows, Space and the rest must not scroll or act on the page; the
      // browser keeps its own shortcuts (Ctrl or Meta held, function keys).
      if (!event.ctrlKey && !event.metaKey && !/^F[0-9]+$/.test(event.code)) {
        event.preventDefault();
      }
      if (code < 0 || code >= canvasBackend.keyCount) return;
      canvasBackend.hold(canvasBackend.sources.keyboard, code, down);
      if (down && !event.repeat) canvasBackend.pressed();
    },

    // The standard layout's buttons in the order of the program's codes: A,
    // B, X, Y, the shoulders, Back, Start and the D-pad's up, down, left and
    // right; then the left stick's up, down, left and right, held while it
    // is pushed more than half-way.
    padButtons: [0, 1, 2, 3, 4, 5, 8, 9, 12, 13, 14, 15],

    // Reads the gamepads once a displayed frame while any is plugged in.
    // Like the keyboard, they hold nothing while the page has no focus.
    pollGamepads: function() {
      var backend = canvasBackend;
      var want = {};
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var plugged = false;
      for (var i = 0; i < pads.length; ++i) {
        var pad = pads[i];
        if (!pad || !pad.connected) continue;
        plugged = true;
        if (pad.mapping !== 'standard' || !document.hasFocus()) continue;
        var codes = backend.padCodes;
        for (var b = 0; b < backend.padButtons.length; ++b) {
          var button = pad.buttons[backend.padButtons[b]];
          if (button && button.pressed) want[codes[b]] = true;
        }
        var x = pad.axes[0] || 0, y = pad.axes[1] || 0;
        if (y < -0.5) want[codes[12]] = true;
        if (y > 0.5) want[codes[13]] = true;
        if (x < -0.5) want[codes[14]] = true;
        if (x > 0.5) want[codes[15]] = true;
      }
      delete want[0];
      var source = backend.sources.gamepad;
      for (var code in backend.padHeld) {
        if (!want[code]) backend.hold(source, +code, false);
      }
      for (code in want) {
        if (backend.padHeld[code]) continue;
        backend.hold(source, +code, true);
        backend.pressed();
      }
      backend.padHeld = want;
      backend.padPolling = plugged && backend.keys !== 0;
      if (backend.padPolling) requestAnimationFrame(backend.pollGamepads);
    },

    onGamepad: function() {
      if (!canvasBackend.padPolling) canvasBackend.pollGamepads();
    },

    onKeyDown: function(event) { canvasBackend.onKey(event, true); },
    onKeyUp: function(event) { canvasBackend.onKey(event, false); },
    onBlur: function() { canvasBackend.releaseAll(); },
    onVisibility: function() { if (document.hidden) canvasBackend.releaseAll(); },
  },

  webNameKey__deps: ['$canvasBackend'],
  webNameKey: function(name, scanCode) {
    canvasBackend.codes[UTF8ToString(name)] = scanCode;
  },

  // 0 when the canvas is ready; 1 no canvas on the page; 2 no 2D context.
  webOpen__deps: ['$canvasBackend'],
  webOpen: function(width, height, keys, keyCount, polls) {
    var canvas = document.getElementById('screen');
    if (!canvas || !canvas.getContext) return 1;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return 2;
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    canvasBackend.canvas = canvas;
    canvasBackend.context = context;
    canvasBackend.image = null;
    canvasBackend.keys = keys;
    canvasBackend.keyCount = keyCount;
    canvasBackend.polls = polls;
    canvasBackend.releaseAll();
    if (!canvasBackend.listening) {
      window.addEventListener('keydown', canvasBackend.onKeyDown);
      window.addEventListener('keyup', canvasBackend.onKeyUp);
      window.addEventListener('blur', canvasBackend.onBlur);
      document.addEventListener('visibilitychange', canvasBackend.onVisibility);
      window.addEventListener('gamepadconnected', canvasBackend.onGamepad);
      // The gamepad pulled out lets go of its keys at once.
      window.addEventListener('gamepaddisconnected', function() { canvasBackend.pollGamepads(); });
      canvasBackend.listening = true;
    }
    Module['toggleFullScreen'] = canvasBackend.toggleFullScreen;
    Module['framesShown'] = [];
    Module['holdKey'] = canvasBackend.holdNamed;
    Module['releaseKeys'] = canvasBackend.releaseNamed;
    Module['keyHeld'] = function(name) {
      var code = canvasBackend.codes[name];
      return canvasBackend.keys !== 0 && typeof code === 'number' && HEAPU8[canvasBackend.keys + code] !== 0;
    };
    Module['keyPolls'] = function() {
      return canvasBackend.polls ? HEAPU32[canvasBackend.polls >> 2] : 0;
    };
    canvas.focus();
    return 0;
  },

  webGamepadKeys__deps: ['$canvasBackend'],
  webGamepadKeys: function(codes, count) {
    canvasBackend.padCodes = Array.from(HEAP32.subarray(codes >> 2, (codes >> 2) + count));
    // A gamepad plugged in before the page opened is read from the start.
    canvasBackend.pollGamepads();
  },

  // Tells the page why no picture can be shown.
  webScreenFailed: function(reason) {
    if (Module['screenFailed']) Module['screenFailed'](UTF8ToString(reason));
  },

  webClose__deps: ['$canvasBackend'],
  webClose: function() {
    // The last picture staged still reaches the canvas: it is what the
    // program left on the screen.
    canvasBackend.putPending();
    canvasBackend.releaseAll();
    canvasBackend.keys = 0;
    canvasBackend.polls = 0;
    canvasBackend.context = null;
    canvasBackend.image = null;
  },

  // The rectangle (x, y, w, h) of the RGBA picture at `pixels`, of `width`
  // by `height`, changed: it goes to the canvas in the next animation
  // frame, from the picture as it stands then. The ImageData is a view of
  // the program's memory, made again only when the memory has grown and so
  // moved.
  webStageRect__deps: ['$canvasBackend'],
  webStageRect: function(pixels, width, height, x, y, w, h) {
    var backend = canvasBackend;
    if (!backend.context) return;
    if (backend.staged !== pixels || backend.stagedWidth !== width || backend.stagedHeight !== height) {
      backend.staged = pixels;
      backend.stagedWidth = width;
      backend.stagedHeight = height;
      backend.pending = [[0, 0, width, height]];
      backend.pendingKeys = {};
    } else {
      var key = x + ',' + y + ',' + w + ',' + h;
      if (!backend.pendingKeys[key]) {
        backend.pendingKeys[key] = true;
        backend.pending.push([x, y, w, h]);
      }
      // Changes all over between two frames become the one rectangle
      // around them.
      if (backend.pending.length > 256) {
        var x0 = width, y0 = height, x1 = 0, y1 = 0;
        for (var i = 0; i < backend.pending.length; ++i) {
          var r = backend.pending[i];
          x0 = Math.min(x0, r[0]);
          y0 = Math.min(y0, r[1]);
          x1 = Math.max(x1, r[0] + r[2]);
          y1 = Math.max(y1, r[1] + r[3]);
        }
        backend.pending = [[x0, y0, x1 - x0, y1 - y0]];
        backend.pendingKeys = {};
      }
    }
    if (!backend.frameAsked) {
      backend.frameAsked = true;
      requestAnimationFrame(backend.putPending);
    }
  },

  // A refresh handed the canvas a new picture: its time, for the page's
  // frame pacing. These are the program's pictures at its own pace; the
  // canvas takes the latest of them once an animation frame.
  webFrameShown: function() {
    var shown = Module['framesShown'];
    if (shown.length >= 4096) shown.splice(0, 2048);
    shown.push(performance.now());
  },

  // Returns when performance.now() reaches `until`. A timeout alone wakes a millisecond or so late, which would stretch
  // every paced frame: it wakes the program a little early, and posted
  // messages, which the browser runs between its other work, see the rest
  // of the time out.
  webSleepUntil__deps: ['$Asyncify', '$canvasBackend'],
  webSleepUntil: function(until) {
    return Asyncify.handleSleep(function(wakeUp) {
      function poll() {
        if (performance.now() >= until) wakeUp();
        else canvasBackend.post(poll);
      }
      var ms = until - performance.now();
      if (ms > 2) setTimeout(poll, ms - 2);
      else canvasBackend.post(poll);
    });
  },

  // Gives the browser one turn and comes back at once: a posted message is
  // not held back the way a chain of zero timeouts is.
  webYield__deps: ['$Asyncify', '$canvasBackend'],
  webYield: function() {
    return Asyncify.handleSleep(function(wakeUp) { canvasBackend.post(wakeUp); });
  },

  // Returns once a key has been pressed since the last wait, at once when
  // one already has.
  webWaitPress__deps: ['$Asyncify', '$canvasBackend'],
  webWaitPress: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (canvasBackend.pressPending) {
        canvasBackend.pressPending = false;
        wakeUp();
        return;
      }
      canvasBackend.pressWaiter = wakeUp;
    });
  },
});
