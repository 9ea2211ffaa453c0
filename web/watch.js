// The player of recorded sessions in the page: a session file picked,
// dropped, or handed over by a game page (share.js) is played by its
// game's player module (arena_watch.js, arena_lockcam_watch.js,
// fountain_watch.js), which runs the game's frames with the session's keys
// and checks; this page keeps the pace, 60 frames a second times the speed,
// and reads the viewer's keys, as the replays' --watch does on the desktop:
//
//   Space        pause and go on
//   Right, Left  one frame on or back, while paused
//   Page Down/Up 10 seconds on or back
//   Home, End    the first and the last frame
//   +, -         twice or half the speed, from 1/8x to 8x
//   Escape       end
//   Alt+Enter    full screen and back
(function () {
  'use strict';
  var rate = 60;
  var jump = 10 * rate;
  // Of each 1/60 s, the milliseconds spent playing the session on ahead.
  var aheadMs = 6;
  var builds = ['arena', 'arena_lockcam', 'fountain'];
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', {alpha: false});
  var message = document.getElementById('message');
  var leftNote = document.getElementById('left');
  var picker = document.getElementById('watch-file');
  var el = function (id) { return document.getElementById(id); };

  // What the tests and the bar read.
  var state = window.watchState = {
    program: '', frame: 0, last: 0, done: false, paused: false, eighths: 8,
    leftAt: -1, leaving: '', ended: false, ticks: 0, pending: 0,
  };
  var keys = [];
  var owed = 0;
  var image = null;
  var ticks = 0;
  var startTime = 0;

  function say(text) {
    message.textContent = '';
    var line = document.createElement('p');
    line.textContent = text;
    message.appendChild(line);
    message.hidden = false;
  }

  function cString(at) {
    var heap = Module.HEAPU8;
    var end = at;
    while (heap[end]) ++end;
    return new TextDecoder().decode(heap.subarray(at, end));
  }

  function speedText(eighths) {
    return eighths >= 8 ? eighths / 8 + 'x' : '1/' + 8 / eighths + 'x';
  }
  function timeText(frame) {
    var hundredths = Math.floor(frame * 100 / rate);
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return Math.floor(hundredths / 6000) + ':' + two(Math.floor(hundredths / 100) % 60) + '.' +
      two(hundredths % 100);
  }

  // A session of one of the games: its player module is loaded for it. A
  // page holds one module, so another game's session starts the page again.
  function begin(text, name) {
    var build = /^#@ build (\S+)\s*$/m.exec(text);
    if (!build || builds.indexOf(build[1]) < 0) {
      say(name + ' is not a session of arena, arena_lockcam or fountain.');
      document.body.dataset.state = 'failed';
      return;
    }
    if (window.Module) {
      sessionStorage.setItem('watch.session', text);
      sessionStorage.setItem('watch.name', name);
      location.reload();
      return;
    }
    state.program = build[1];
    say('Loading the player of ' + state.program + '...');
    window.Module = {onRuntimeInitialized: function () { start(text, name); }};
    var script = document.createElement('script');
    script.src = state.program + '_watch.js';
    script.onerror = function () {
      say('The file ' + script.src + ' could not be loaded from the server.');
      document.body.dataset.state = 'failed';
    };
    document.body.appendChild(script);
  }

  function start(text, name) {
    var bytes = new TextEncoder().encode(text);
    Module.HEAPU8.set(bytes, Module._watchBuffer(bytes.length));
    if (Module.ccall('watchOpen', 'number', ['string'], [name]) !== 0) {
      say(state.program + ': ' + cString(Module._watchError()));
      document.body.dataset.state = 'failed';
      return;
    }
    canvas.width = Module._watchWidth();
    canvas.height = Module._watchHeight();
    image = new ImageData(canvas.width, canvas.height);
    message.hidden = true;
    ['pause', 'slower', 'faster'].forEach(function (id) { el(id).disabled = false; });
    document.body.dataset.state = 'watching';
    canvas.focus();
    show();
    startTime = performance.now();
    requestAnimationFrame(tick);
  }

  function show() {
    state.ticks = ticks;
    state.pending = keys.length;
    var at = Module._watchPicture();
    image.data.set(Module.HEAPU8.subarray(at, at + image.data.length));
    context.putImageData(image, 0, 0);
    state.frame = Module._watchFrame();
    state.last = Module._watchLast();
    state.done = Module._watchDone() === 1;
    state.leftAt = Module._watchLeftAt();
    if (state.leftAt >= 0 && state.frame >= state.leftAt && !state.leaving) {
      state.leaving = cString(Module._watchLeaving());
      console.error(state.program + ': ' + state.leaving + '; showing what the replay computes');
      leftNote.textContent = state.leaving + '; showing what the replay computes.';
      leftNote.hidden = false;
    }
    el('pause').textContent = state.paused ? 'Play' : 'Pause';
    el('speed').textContent = speedText(state.eighths);
    el('frame').textContent = 'frame ' + state.frame + ' / ' + state.last + ', ' +
      timeText(state.frame) + ' / ' + timeText(state.last);
    var title = state.program + ': frame ' + state.frame + ' / ' + state.last + ', ' +
      timeText(state.frame) + ' / ' + timeText(state.last) + ', ' + speedText(state.eighths);
    if (state.paused) title += ', paused';
    if (state.frame === state.last) title += ', end';
    if (state.leftAt >= 0 && state.frame >= state.leftAt) {
      title += ', left the recording at frame ' + state.leftAt;
    }
    document.title = title;
  }

  // One 1/60 s of the player: the viewer's keys, then the frame to show.
  function step() {
    // The player's own frame: a late tick takes several steps before the
    // picture (and state.frame) is shown again, and each must go on from
    // where the one before went.
    var at = Module._watchFrame();
    var target = at;
    var last = state.last;
    while (keys.length > 0) {
      var key = keys.shift();
      if (key === 'Escape') {
        state.ended = true;
      } else if (key === 'Space') {
        state.paused = !state.paused;
        owed = 0;
      } else if (key === 'ArrowRight' && state.paused) {
        ++target;
      } else if (key === 'ArrowLeft' && state.paused) {
        --target;
      } else if (key === 'PageDown') {
        target += jump;
      } else if (key === 'PageUp') {
        target -= jump;
      } else if (key === 'Home') {
        target = 0;
      } else if (key === 'End') {
        target = Module._watchLast();
      } else if (key === 'faster' && state.eighths < 64) {
        state.eighths *= 2;
      } else if (key === 'slower' && state.eighths > 1) {
        state.eighths /= 2;
      }
      last = Module._watchLast();
      target = Math.max(0, Math.min(target, last));
    }
    if (state.ended) return;
    if (!state.paused && target === at) {
      owed += state.eighths;
      target = Math.min(target + (owed >> 3), last);
      owed &= 7;
    }
    Module._watchGoTo(target);
  }

  function tick(now) {
    if (state.ended) return;
    // The frames owed since the start; a late tick is not made up for.
    var due = Math.floor((now - startTime) * rate / 1000);
    if (due - ticks > 4) ticks = due - 1;
    var stepped = false;
    while (ticks < due && !state.ended) {
      step();
      ++ticks;
      stepped = true;
    }
    if (!state.ended && Module._watchDone() === 0) Module._watchExtend(aheadMs);
    if (stepped) show();
    if (state.ended) {
      document.body.dataset.state = 'ended';
      say('The player has ended at frame ' + state.frame + '. Pick or drop a session to watch another.');
      return;
    }
    requestAnimationFrame(tick);
  }

  var codes = {
    Space: 'Space', ArrowRight: 'ArrowRight', ArrowLeft: 'ArrowLeft', PageDown: 'PageDown',
    PageUp: 'PageUp', Home: 'Home', End: 'End', Escape: 'Escape', Equal: 'faster',
    NumpadAdd: 'faster', Minus: 'slower', NumpadSubtract: 'slower',
  };
  window.addEventListener('keydown', function (event) {
    // Alt+Enter switches full screen, as in the games.
    if (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter')) {
      event.preventDefault();
      if (event.repeat) return;
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
      else document.documentElement.requestFullscreen().catch(function () {});
      return;
    }
    var key = codes[event.code];
    if (!key || event.ctrlKey || event.metaKey || event.altKey || !image) return;
    event.preventDefault();
    keys.push(key);
  });
  function button(id, key) {
    el(id).addEventListener('click', function (event) {
      event.currentTarget.blur();
      keys.push(key);
    });
  }
  button('pause', 'Space');
  button('slower', 'slower');
  button('faster', 'faster');

  function pick(file) { file.text().then(function (text) { begin(text, file.name); }); }
  el('open').addEventListener('click', function (event) { event.currentTarget.blur(); picker.click(); });
  picker.addEventListener('change', function () { if (picker.files[0]) pick(picker.files[0]); });
  window.addEventListener('dragover', function (event) { event.preventDefault(); });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    var file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) pick(file);
  });

  var handed = sessionStorage.getItem('watch.session');
  if (handed !== null) {
    var name = sessionStorage.getItem('watch.name') || 'the session';
    sessionStorage.removeItem('watch.session');
    sessionStorage.removeItem('watch.name');
    begin(handed, name);
  } else if (location.hash === '#too-large') {
    say('The session was too large to hand over from the game page: pick it or drop it here.');
  }
})();
