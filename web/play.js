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
          say(program + ' has ended. Press Enter or the button to start it again.', true);
        },
        function (error) { say(program + ' stopped with an error (' + error + ').', true); });
    },
  };
  var script = document.createElement('script');
  script.src = program + '.js';
  script.onerror = function () {
    say('The file ' + program + '.js could not be loaded from the server.', false);
  };
  document.body.appendChild(script);
})();
