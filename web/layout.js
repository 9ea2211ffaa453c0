// The picture as large as the window allows, its aspect kept, at whole
// pixel positions, and a bar of controls beside it: in the black bars above
// or beside the picture when it fits there; otherwise over the picture,
// fading out once the mouse and the fingers have rested 2 s. The game pages
// (play.js) and the player (watch.js) share it:
//
//   var layout = pictureLayout(canvas, bar, after);  // after(W, H, left, top, width, height)
//   layout.place();                                  // again once the canvas changes size
(function () {
  'use strict';
  var margin = 8;
  var restMs = 2000;

  window.pictureLayout = function (canvas, bar, after) {
    var fadeTimer = 0;

    function fits(element, width, height) {
      return element.offsetWidth <= width && element.offsetHeight <= height;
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

    function placeBar(W, H, left, top, width) {
      // A row that wraps within the window: a narrow one takes the controls
      // in two or three rows rather than pushing the first off its edge.
      var row = Math.max(0, W - 2 * margin) + 'px';
      bar.classList.remove('column', 'faded');
      bar.style.maxWidth = row;
      bar.dataset.place = 'above';
      if (fits(bar, W - 2 * margin, top - 2 * margin)) return;
      var side = W - left - width;
      bar.classList.add('column');
      bar.style.maxWidth = Math.max(0, side - 2 * margin) + 'px';
      bar.dataset.place = 'beside';
      if (fits(bar, side - 2 * margin, H - 2 * margin)) return;
      bar.classList.remove('column');
      bar.style.maxWidth = row;
      bar.dataset.place = 'over';
      wake();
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
      placeBar(W, H, left, top, width);
      if (after) after(W, H, left, top, width, height);
    }

    place();
    window.addEventListener('resize', place);
    document.addEventListener('fullscreenchange', place);
    ['mousemove', 'pointerdown', 'touchstart'].forEach(function (type) {
      window.addEventListener(type, wake, {passive: true});
    });
    return {place: place, margin: margin};
  };
})();
