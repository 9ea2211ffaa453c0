// The player of recorded sessions in the page: a session file picked,
// dropped, handed over by a game page (share.js), or carried in the page's
// link after its "#" (session_link.js) is played by its
// game's player module (arena_watch.js, arena_lockcam_watch.js,
// fountain_watch.js), which runs the game's frames with the session's keys
// and checks, and keeps the pace as the replays' --watch does on the
// desktop: a paced program's frames at 60 a second times the speed, the
// fountain's at the times its session says they were seen, the time shown
// the session's. This page hands it the viewer's keys, tells it each 1/60 s
// that passes, and at each animation frame has it work toward the frame to
// show for a slice of time: a seek that takes longer (End in a long
// fountain session) goes on over the frames after, saying how far it is,
// with the keys answered in between.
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
  // The viewer's keys as the player module takes them: the desktop's scan codes.
  var escapeKey = 1;
  var codes = {
    Space: 57, ArrowRight: 77, ArrowLeft: 75, PageDown: 81, PageUp: 73, Home: 71, End: 79,
    Escape: escapeKey, Equal: 13, NumpadAdd: 78, Minus: 12, NumpadSubtract: 74,
  };
  var builds = ['arena', 'arena_lockcam', 'fountain'];
  // The largest session the page plays: the player module's memory holds
  // the session and what it reads of it within WebAssembly's 2 GB, beside
  // the states it keeps to seek. A larger one is for the desktop's --watch.
  var mostBytes = 256 * 1024 * 1024;
  // Where a session's "#@ build" line is looked for: the recorder writes it
  // third.
  var headBytes = 64 * 1024;
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', {alpha: false});
  var message = document.getElementById('message');
  var leftNote = document.getElementById('left');
  var picker = document.getElementById('watch-file');
  var el = function (id) { return document.getElementById(id); };

  // What the tests and the bar read.
  var state = window.watchState = {
    program: '', frame: 0, last: 0, done: false, paused: false, eighths: 8,
    leftAt: -1, leaving: '', ended: false, ticks: 0, pending: 0, seeking: false, seekTo: -1,
    startedAt: 0, endedAt: 0,
  };
  var keys = [];
  var image = null;
  var ticks = 0;
  var startTime = 0;
  // Each session opened in this page plays in a run of its own; a tick of
  // an earlier run ends there.
  var run = 0;
  // The session playing, for "Copy link": the file it was read from (a
  // file's Blob holds no copy of its bytes in memory), else its bytes.
  var playing = null;
  var waiting = null;  // the session to start on once the module has loaded
  var layout = pictureLayout(canvas, document.getElementById('bar'));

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
  // The session's time at `frame`, as the desktop's player writes it.
  function timeText(frame) {
    return cString(Module._watchTimeOf(frame));
  }

  function failed(text) {
    say(text);
    document.body.dataset.state = 'failed';
  }

  function megabytes(n) {
    return (n / (1024 * 1024)).toFixed(n < 10 * 1024 * 1024 ? 1 : 0) + ' MB';
  }

  function tooLarge(size, name) {
    failed(name + ' is ' + megabytes(size) + ', larger than the ' + megabytes(mostBytes) +
      ' of session this page plays: watch it on the desktop with its program\'s replay ' +
      '(arena_replay --session FILE --watch).');
  }

  // A session of one of the games, as bytes: its player module is loaded
  // for it. A page holds one module, which plays one session: another
  // session starts the page again, handed over in IndexedDB
  // (session_store.js).
  function begin(bytes, name, blob) {
    ++run;
    playing = null;
    image = null;
    leftNote.hidden = true;
    el('link').disabled = true;
    document.body.dataset.state = 'loading';
    if (bytes.length > mostBytes) {
      tooLarge(bytes.length, name);
      return;
    }
    var head = new TextDecoder().decode(bytes.subarray(0, headBytes));
    var build = /^#@ build (\S+)\s*$/m.exec(head);
    if (!build) {
      failed(name + (bytes.length === 0 ? ' is empty' : ' is not a session: it has no "#@ build" line') +
        '. A session is what a game page\'s Record or arena --record FILE writes.');
      return;
    }
    if (builds.indexOf(build[1]) < 0) {
      failed(name + ' is a session of ' + build[1] + ', which this page has no player for ' +
        '(it plays arena, arena_lockcam and fountain).');
      return;
    }
    // A module plays one session: its games keep state of their own beyond
    // what a start-up sets, so another session starts the page again.
    if (window.Module && (Module.calledRun || state.program !== build[1])) {
      say('Starting the player of ' + build[1] + '...');
      sessionStore.put(blob || new Blob([bytes]), name).then(function () {
        location.hash = '';
        location.reload();
      }, function (error) {
        failed(name + ' could not be kept while the page changes to the player of ' + build[1] +
          ' (' + error.message + '): pick it or drop it on a fresh player page.');
      });
      return;
    }
    state.program = build[1];
    say('Loading the player of ' + state.program + '...');
    // The session the module starts on once it is ready: the latest one
    // given while it loads.
    waiting = {bytes: bytes, name: name, run: run, blob: blob};
    if (window.Module) return;
    window.Module = {
      onRuntimeInitialized: function () {
        if (waiting.run === run) start(waiting.bytes, waiting.name, waiting.blob);
        waiting = null;
      },
      onAbort: function (what) { failed('The player of ' + state.program + ' stopped (' + what + ').'); },
    };
    var script = document.createElement('script');
    script.src = (vectors() ? 'simd/' : '') + state.program + '_watch.js';
    script.onerror = function () {
      failed('The file ' + script.src + ' could not be loaded from the server.');
    };
    document.body.appendChild(script);
  }

  // Whether the browser runs WebAssembly's 128-bit vectors (it validates a
  // module that uses i32x4.splat), as the game pages choose their build: the
  // fountain's player plays its frames a third faster with them.
  function vectors() {
    var module = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                 10, 8, 1, 6, 0, 65, 0, 253, 17, 11]);
    try {
      return WebAssembly.validate(module);
    } catch (error) {
      return false;
    }
  }

  function start(bytes, name, blob) {
    // Room first, then the view of the memory: making room may grow the
    // memory, which leaves an earlier view of it empty.
    var opened;
    try {
      var at = Module._watchBuffer(bytes.length);
      Module.HEAPU8.set(bytes, at);
      opened = Module.ccall('watchOpen', 'number', ['string'], [name]);
    } catch (error) {
      // What the module throws when its memory runs out is no Error, only
      // where its exception lies.
      failed(name + ' (' + megabytes(bytes.length) + ') does not fit in the player\'s memory' +
        (error instanceof Error ? ' (' + error.message + ')' : '') +
        ': watch it on the desktop with its program\'s replay (arena_replay --session FILE --watch).');
      return;
    }
    if (opened !== 0) {
      failed(state.program + ': ' + cString(Module._watchError()));
      return;
    }
    playing = blob || bytes;
    keys = [];
    ticks = 0;
    state.frame = 0;
    state.done = false;
    state.paused = false;
    state.eighths = 8;
    state.leftAt = -1;
    state.leaving = '';
    state.ended = false;
    state.seeking = false;
    state.seekTo = -1;
    canvas.width = Module._watchWidth();
    canvas.height = Module._watchHeight();
    image = new ImageData(canvas.width, canvas.height);
    message.hidden = true;
    ['pause', 'slower', 'faster', 'link'].forEach(function (id) { el(id).disabled = false; });
    document.body.dataset.state = 'watching';
    canvas.focus();
    show();
    layout.place();
    startTime = state.startedAt = performance.now();
    var mine = run;
    requestAnimationFrame(function (now) { tick(now, mine); });
  }

  // What the player stands on, in the bar, the title and watchState; the
  // picture too, unless a seek holds it.
  function show() {
    state.ticks = ticks;
    state.pending = keys.length;
    state.seekTo = Module._watchSeekTo();
    state.seeking = state.seekTo >= 0;
    if (!state.seeking) {
      var at = Module._watchPicture();
      image.data.set(Module.HEAPU8.subarray(at, at + image.data.length));
      context.putImageData(image, 0, 0);
    }
    state.frame = Module._watchFrame();
    state.last = Module._watchLast();
    state.done = Module._watchDone() === 1;
    state.paused = Module._watchPaused() === 1;
    state.eighths = Module._watchEighths();
    state.leftAt = Module._watchLeftAt();
    if (state.leftAt >= 0 && state.frame >= state.leftAt && !state.leaving) {
      state.leaving = cString(Module._watchLeaving());
      console.error(state.program + ': ' + state.leaving + '; showing what the replay computes');
      leftNote.textContent = state.leaving + '; showing what the replay computes.';
      leftNote.hidden = false;
    }
    el('pause').textContent = state.paused ? 'Play' : 'Pause';
    el('speed').textContent = speedText(state.eighths);
    var title = Module.ccall('watchTitle', 'string', ['string'], [state.program]);
    // A seek that has lasted a while says how far it is, where the frame is said.
    var progress = / going to frame .*/.exec(title);
    el('frame').textContent = progress ? progress[0].slice(1) : 'frame ' + state.frame + ' / ' +
      state.last + ', ' + timeText(state.frame) + ' / ' + timeText(state.last);
    el('seek').textContent = progress ? 'Going to frame ' + state.seekTo + ': ' +
      /\d+%/.exec(progress[0])[0] + ' (Escape ends)' : '';
    el('seek').hidden = !progress;
    document.title = title;
  }

  function ended() {
    document.body.dataset.state = 'ended';
    el('seek').hidden = true;
    say('The player has ended at frame ' + state.frame + '. Pick or drop a session to watch another.');
  }

  // An animation frame: the viewer's keys, the 1/60 s that have passed (a
  // late frame is made up for a few at most), a slice of work toward the
  // frame to show, and what it stands on.
  function tick(now, mine) {
    if (state.ended || mine !== run) return;
    var pressed = keys.length > 0;
    while (keys.length > 0) {
      var key = keys.shift();
      if (key === escapeKey) {
        state.ended = true;
        state.endedAt = performance.now();
        ended();
        return;
      }
      Module._watchKey(key);
    }
    var due = Math.floor((now - startTime) * rate / 1000);
    if (due - ticks > 4) ticks = due - 1;
    var refreshes = due - ticks;
    if (refreshes > 0) {
      Module._watchRefresh(refreshes);
      ticks = due;
    }
    if (refreshes > 0 || pressed || state.seeking) {
      Module._watchShow();
      show();
    }
    requestAnimationFrame(function (later) { tick(later, mine); });
  }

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
  button('pause', codes.Space);
  button('slower', codes.Minus);
  button('faster', codes.Equal);
  el('link').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (playing instanceof Blob) {
      playing.arrayBuffer().then(function (buffer) { sessionLink.share(new Uint8Array(buffer)); });
    } else if (playing) {
      sessionLink.share(playing);
    }
  });

  function pick(file) {
    ++run;
    leftNote.hidden = true;
    if (file.size > mostBytes) {
      tooLarge(file.size, file.name);
      return;
    }
    say('Reading ' + file.name + '...');
    document.body.dataset.state = 'loading';
    var wanted = run;
    file.arrayBuffer().then(function (buffer) {
      if (run === wanted) begin(new Uint8Array(buffer), file.name, file);
    }, function (error) {
      if (run === wanted) failed(file.name + ' could not be read (' + error.message + ').');
    });
  }
  el('open').addEventListener('click', function (event) { event.currentTarget.blur(); picker.click(); });
  picker.addEventListener('change', function () {
    if (picker.files[0]) pick(picker.files[0]);
    picker.value = '';
  });
  window.addEventListener('dragover', function (event) { event.preventDefault(); });
  window.addEventListener('drop', function (event) {
    event.preventDefault();
    var file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) pick(file);
  });

  // A session in the link: played from the text after the "#", nothing fetched.
  function fromLink() {
    ++run;
    leftNote.hidden = true;
    say('Reading the session in the link...');
    document.body.dataset.state = 'loading';
    var wanted = run;
    sessionLink.read(location.hash).then(function (bytes) {
      if (run === wanted) begin(bytes, 'the link');
    }, function (error) {
      if (run === wanted) failed('This link plays no session: ' + error.message + '.');
    });
  }
  window.addEventListener('hashchange', function () {
    if (sessionLink.isLink(location.hash)) fromLink();
  });

  // A session handed over is taken out at once, so that none is left for
  // a later visit; a link or a file picked meanwhile goes first.
  var linked = sessionLink.isLink(location.hash);
  if (linked) {
    fromLink();
  } else if (location.hash === '#not-kept') {
    say('The browser could not keep the session to hand it over from the game page: pick it or drop it here.');
  }
  sessionStore.take().then(function (handed) {
    if (handed && !linked && run === 0) pick(new File([handed.blob], handed.name));
  }, function () {});
})();
