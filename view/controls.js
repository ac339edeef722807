// The controls: play and pause, the speed, the step slider, turning by
// dragging or the arrow keys, zooming by the wheel or + and -, resetting
// the view; and the start of the page, which joins them to the scene and
// the panel.

/* exported startView */
/* global createPanel, createScene */

// Rows shown per second at 1x: a page's 500 rows in 10 seconds.
var ROWS_PER_SECOND = 50;
var TURN_STEP = Math.PI / 36;
var ZOOM_STEP = 1.15;

function startView(doc) {
  var data = JSON.parse(doc.getElementById("run-data").textContent);
  var canvas = doc.getElementById("scene");
  var slider = doc.getElementById("step");
  var playButton = doc.getElementById("play");
  var speed = doc.getElementById("speed");
  var scene = createScene(canvas, data);
  var panel = createPanel(doc, data);
  var last = Math.max(0, data.rows.length - 1);
  var shown = 0;
  var position = 0;
  var playing = false;
  var lastTime = null;
  var pending = false;
  var drag = null;

  slider.max = String(last);

  function requestDraw() {
    if (!pending) {
      pending = true;
      window.requestAnimationFrame(frame);
    }
  }

  function show(row) {
    shown = row;
    slider.value = String(row);
    if (data.rows.length > 0) {
      slider.setAttribute("aria-valuetext", panel.describe(row));
      panel.show(row);
    }
    requestDraw();
  }

  function setPlaying(on) {
    playing = on;
    playButton.textContent = on ? "Pause" : "Play";
    lastTime = null;
    if (on) {
      if (shown >= last) {
        position = 0;
        show(0);
      }
      requestDraw();
    }
  }

  function frame(time) {
    pending = false;
    if (playing) {
      if (lastTime !== null) {
        position += (time - lastTime) / 1000 * ROWS_PER_SECOND * Number(speed.value);
      }
      lastTime = time;
      if (position >= last) {
        position = last;
        setPlaying(false);
      }
      if (Math.floor(position) !== shown) {
        show(Math.floor(position));
      }
      if (playing) {
        requestDraw();
      }
    }
    scene.draw(shown);
  }

  function turn(yaw, pitch) {
    scene.turn(yaw, pitch);
    requestDraw();
  }

  function zoom(factor) {
    scene.zoom(factor);
    requestDraw();
  }

  playButton.addEventListener("click", function () {
    setPlaying(!playing);
  });
  doc.getElementById("reset").addEventListener("click", function () {
    scene.reset();
    requestDraw();
  });
  slider.addEventListener("input", function () {
    position = Number(slider.value);
    show(position);
  });

  // Space plays and pauses wherever the focus is, except on a button or a
  // list, which Space works itself.
  doc.addEventListener("keydown", function (event) {
    var tag = event.target && event.target.tagName;
    if (event.key === " " && tag !== "BUTTON" && tag !== "SELECT" && !event.altKey &&
        !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      setPlaying(!playing);
    }
  });
  canvas.addEventListener("keydown", function (event) {
    var moves = {
      ArrowLeft: function () { turn(-TURN_STEP, 0); },
      ArrowRight: function () { turn(TURN_STEP, 0); },
      ArrowUp: function () { turn(0, TURN_STEP); },
      ArrowDown: function () { turn(0, -TURN_STEP); },
      "+": function () { zoom(ZOOM_STEP); },
      "=": function () { zoom(ZOOM_STEP); },
      "-": function () { zoom(1 / ZOOM_STEP); },
      "−": function () { zoom(1 / ZOOM_STEP); }
    };
    if (Object.prototype.hasOwnProperty.call(moves, event.key) && !event.altKey &&
        !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      moves[event.key]();
    }
  });
  canvas.addEventListener("wheel", function (event) {
    event.preventDefault();
    zoom(Math.exp(-event.deltaY * 0.0015));
  }, { passive: false });
  canvas.addEventListener("pointerdown", function (event) {
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    drag = { x: event.clientX, y: event.clientY };
  });
  canvas.addEventListener("pointermove", function (event) {
    if (drag !== null) {
      turn((event.clientX - drag.x) * 0.01, (event.clientY - drag.y) * 0.01);
      drag = { x: event.clientX, y: event.clientY };
    }
  });
  function endDrag() {
    drag = null;
  }
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  // The picture follows its canvas's size, which also comes late in a frame
  // that is laid out after its page.
  function resized() {
    scene.resize();
    requestDraw();
  }
  if (window.ResizeObserver) {
    new ResizeObserver(resized).observe(canvas);
  } else {
    window.addEventListener("resize", resized);
  }

  show(0);
}
