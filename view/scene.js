// The run in 3D on a 2D canvas: the bounding box of every position (each
// axis scaled to the box's side, as 3D plots do), seen in perspective from a
// camera that turns around it; the box's edges, three axes with ticks, each
// body's whole path faintly and its trail up to the shown row, the bodies,
// the centre of mass and the place of a collision. Positions are doubles:
// the drawing needs no more, and no value the panel shows comes from here.

/* exported BODY_COLOURS, createScene */

var BODY_COLOURS = ["#8b0000", "#9acd32", "#0000ff"];
var START_YAW = -0.75;
var START_PITCH = 0.35;
var CAMERA_DISTANCE = 4;

// The rows' positions, x1 y1 z1 ... z3 per row, from the base64 of their
// doubles (least significant byte first).
function decodePoints(text) {
  var bytes = atob(text);
  var buffer = new ArrayBuffer(bytes.length);
  var octets = new Uint8Array(buffer);
  for (var i = 0; i < bytes.length; i++) {
    octets[i] = bytes.charCodeAt(i);
  }
  var view = new DataView(buffer);
  var points = new Float64Array(bytes.length / 8);
  for (var k = 0; k < points.length; k++) {
    points[k] = view.getFloat64(8 * k, true);
  }
  return points;
}

// About four round steps (1, 2 or 5 times a power of ten) across a range.
function tickStep(range) {
  var rough = range / 4;
  var power = Math.pow(10, Math.floor(Math.log10(rough)));
  var steps = [1, 2, 5, 10];
  for (var i = 0; i < steps.length; i++) {
    if (steps[i] * power >= rough) {
      return steps[i] * power;
    }
  }
  return 10 * power;
}

function tickText(value, step) {
  if (value === 0) {
    return "0";
  }
  var size = Math.max(Math.abs(value), step);
  if (size >= 1e6 || size < 1e-3) {
    var digits = Math.floor(Math.log10(size)) - Math.floor(Math.log10(step));
    return value.toExponential(Math.max(0, Math.min(8, digits))).replace("e+", "e");
  }
  return value.toFixed(Math.max(0, -Math.floor(Math.log10(step))));
}

// Each axis's lowest and highest position, widened where they are equal.
function bounds(points, extra) {
  var low = [Infinity, Infinity, Infinity];
  var high = [-Infinity, -Infinity, -Infinity];
  function take(values) {
    for (var i = 0; i < values.length; i++) {
      var v = values[i];
      if (isFinite(v)) {
        low[i % 3] = Math.min(low[i % 3], v);
        high[i % 3] = Math.max(high[i % 3], v);
      }
    }
  }
  take(points);
  if (extra) {
    take(extra);
  }
  for (var axis = 0; axis < 3; axis++) {
    if (!(low[axis] <= high[axis])) {
      low[axis] = -1;
      high[axis] = 1;
    } else if (low[axis] === high[axis]) {
      var pad = Math.max(Math.abs(low[axis]) * 1e-6, 1);
      low[axis] -= pad;
      high[axis] += pad;
    }
  }
  return { low: low, high: high };
}

function createScene(canvas, data) {
  var points = decodePoints(data.points);
  var rows = points.length / 9;
  var place = data.collision ? data.collision.place : null;
  var box = bounds(points, place ? [].concat(place, data.collision.bodies[0],
    data.collision.bodies[1]) : null);
  var middle = [0, 1, 2].map(function (a) { return (box.low[a] + box.high[a]) / 2; });
  var half = [0, 1, 2].map(function (a) { return (box.high[a] - box.low[a]) / 2; });
  var camera = { yaw: START_YAW, pitch: START_PITCH, zoom: 1 };
  var context = canvas.getContext("2d");
  var background = document.createElement("canvas");
  var backgroundValid = false;
  // The rows' positions on the screen, per body: x, y for each row.
  var screenPaths = [new Float32Array(2 * rows), new Float32Array(2 * rows),
    new Float32Array(2 * rows)];
  var scale = 1;
  var ratio = 1;
  var frame = null;

  // A point of the box's own coordinates (each axis -1 to 1) on the screen:
  // [x, y, depth], depth growing away from the camera.
  function projectUnit(ux, uy, uz) {
    var cy = Math.cos(camera.yaw);
    var sy = Math.sin(camera.yaw);
    var cp = Math.cos(camera.pitch);
    var sp = Math.sin(camera.pitch);
    var right = ux * cy - uy * sy;
    var ahead = ux * sy + uy * cy;
    var depth = ahead * cp - uz * sp;
    var up = uz * cp + ahead * sp;
    var perspective = CAMERA_DISTANCE / (CAMERA_DISTANCE + depth);
    return [canvas.width / 2 + right * perspective * scale,
      canvas.height / 2 - up * perspective * scale, depth];
  }

  function unit(value, axis) {
    return (value - middle[axis]) / half[axis];
  }

  function project(x, y, z) {
    return projectUnit(unit(x, 0), unit(y, 1), unit(z, 2));
  }

  function fitCanvas() {
    ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    background.width = width;
    background.height = height;
    scale = camera.zoom * Math.min(width, height) / 4.2;
  }

  function projectPaths() {
    for (var body = 0; body < 3; body++) {
      var path = screenPaths[body];
      for (var row = 0; row < rows; row++) {
        var at = 9 * row + 3 * body;
        var p = project(points[at], points[at + 1], points[at + 2]);
        path[2 * row] = p[0];
        path[2 * row + 1] = p[1];
      }
    }
  }

  // The path of `body` from row 0 through `last`, skipping what cannot be
  // drawn.
  function strokePath(target, body, last) {
    var path = screenPaths[body];
    var drawing = false;
    target.beginPath();
    for (var row = 0; row <= last; row++) {
      var x = path[2 * row];
      var y = path[2 * row + 1];
      if (!isFinite(x) || !isFinite(y)) {
        drawing = false;
        continue;
      }
      if (drawing) {
        target.lineTo(x, y);
      } else {
        target.moveTo(x, y);
        drawing = true;
      }
    }
    target.stroke();
  }

  function drawLabel(target, text, x, y, align) {
    target.textAlign = align;
    target.fillText(text, x, y);
  }

  // The box's edges, the three axes with their ticks and names, and every
  // body's whole path.
  function drawBackground() {
    var g = background.getContext("2d");
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, background.width, background.height);
    g.lineWidth = ratio;
    g.strokeStyle = "#d8d8d8";
    var corners = [-1, 1];
    // Edges along each axis: the other two axes at -1 or 1.
    var edges = [[], [], []];
    for (var axis = 0; axis < 3; axis++) {
      for (var i = 0; i < 2; i++) {
        for (var j = 0; j < 2; j++) {
          var a = [0, 0, 0];
          var b = [0, 0, 0];
          var others = [(axis + 1) % 3, (axis + 2) % 3];
          a[axis] = -1;
          b[axis] = 1;
          a[others[0]] = b[others[0]] = corners[i];
          a[others[1]] = b[others[1]] = corners[j];
          var pa = projectUnit(a[0], a[1], a[2]);
          var pb = projectUnit(b[0], b[1], b[2]);
          edges[axis].push({ a: a, pa: pa, pb: pb, depth: pa[2] + pb[2] });
          g.beginPath();
          g.moveTo(pa[0], pa[1]);
          g.lineTo(pb[0], pb[1]);
          g.stroke();
        }
      }
    }
    var centre = projectUnit(0, 0, 0);
    g.font = Math.round(11 * ratio) + "px system-ui, sans-serif";
    g.textBaseline = "middle";
    for (var shown = 0; shown < 3; shown++) {
      drawAxis(g, shown, chooseEdge(edges[shown], shown), centre);
    }
    g.lineCap = "round";
    g.lineJoin = "round";
    g.globalAlpha = 0.35;
    g.lineWidth = ratio;
    for (var body = 0; body < 3; body++) {
      g.strokeStyle = BODY_COLOURS[body];
      strokePath(g, body, rows - 1);
    }
    g.globalAlpha = 1;
    backgroundValid = true;
  }

  // The edge that carries an axis: for x and y the lower one nearest the
  // camera, for z the leftmost on the screen.
  function chooseEdge(candidates, axis) {
    var best = null;
    for (var i = 0; i < candidates.length; i++) {
      var edge = candidates[i];
      var score = axis === 2 ? Math.min(edge.pa[0], edge.pb[0])
        : edge.depth + (edge.a[2] > 0 ? 100 : 0);
      if (best === null || score < best.score) {
        best = { edge: edge, score: score };
      }
    }
    return best.edge;
  }

  function drawAxis(g, axis, edge, centre) {
    g.strokeStyle = "#555555";
    g.fillStyle = "#333333";
    g.beginPath();
    g.moveTo(edge.pa[0], edge.pa[1]);
    g.lineTo(edge.pb[0], edge.pb[1]);
    g.stroke();
    var low = box.low[axis];
    var high = box.high[axis];
    var step = tickStep(high - low);
    var tickLength = 5 * ratio;
    var mid = [(edge.pa[0] + edge.pb[0]) / 2, (edge.pa[1] + edge.pb[1]) / 2];
    var out = [mid[0] - centre[0], mid[1] - centre[1]];
    var length = Math.hypot(out[0], out[1]) || 1;
    out = [out[0] / length, out[1] / length];
    var align = out[0] < -0.3 ? "right" : out[0] > 0.3 ? "left" : "center";
    for (var value = Math.ceil(low / step) * step; value <= high; value += step) {
      var at = edge.a.slice();
      at[axis] = unit(value, axis);
      var p = projectUnit(at[0], at[1], at[2]);
      g.beginPath();
      g.moveTo(p[0], p[1]);
      g.lineTo(p[0] + out[0] * tickLength, p[1] + out[1] * tickLength);
      g.stroke();
      drawLabel(g, tickText(Math.abs(value) < step * 1e-9 ? 0 : value, step),
        p[0] + out[0] * 3 * tickLength, p[1] + out[1] * 3 * tickLength, align);
    }
    g.font = "bold " + Math.round(13 * ratio) + "px system-ui, sans-serif";
    drawLabel(g, "xyz".charAt(axis), mid[0] + out[0] * 9 * tickLength,
      mid[1] + out[1] * 9 * tickLength, "center");
    g.font = Math.round(11 * ratio) + "px system-ui, sans-serif";
  }

  function dot(x, y, radius, fill, stroke) {
    context.beginPath();
    context.arc(x, y, radius, 0, 2 * Math.PI);
    context.fillStyle = fill;
    context.fill();
    if (stroke) {
      context.lineWidth = ratio;
      context.strokeStyle = stroke;
      context.stroke();
    }
  }

  // The place of the collision: the two bodies where the test fired, joined
  // by a dashed line, and a ring at their midpoint.
  function drawCollision() {
    var p = project(place[0], place[1], place[2]);
    if (!isFinite(p[0]) || !isFinite(p[1])) {
      return;
    }
    var pair = data.collision.bodies.map(function (b) { return project(b[0], b[1], b[2]); });
    context.lineWidth = ratio;
    context.strokeStyle = "#d00000";
    context.setLineDash([4 * ratio, 4 * ratio]);
    context.beginPath();
    context.moveTo(pair[0][0], pair[0][1]);
    context.lineTo(pair[1][0], pair[1][1]);
    context.stroke();
    context.setLineDash([]);
    context.lineWidth = 2 * ratio;
    context.beginPath();
    context.arc(p[0], p[1], 11 * ratio, 0, 2 * Math.PI);
    var arm = 16 * ratio;
    context.moveTo(p[0] - arm, p[1]);
    context.lineTo(p[0] + arm, p[1]);
    context.moveTo(p[0], p[1] - arm);
    context.lineTo(p[0], p[1] + arm);
    context.stroke();
    context.fillStyle = "#a00000";
    context.font = "bold " + Math.round(12 * ratio) + "px system-ui, sans-serif";
    context.textAlign = "left";
    context.textBaseline = "bottom";
    context.fillText("collision, step " + data.collision.step, p[0] + arm, p[1] - 4 * ratio);
  }

  // The bodies and the centre of mass at `row`, the farthest first.
  function drawBodies(row) {
    var marks = [];
    var centre = [0, 0, 0];
    for (var body = 0; body < 3; body++) {
      var at = 9 * row + 3 * body;
      marks.push({ body: body, p: project(points[at], points[at + 1], points[at + 2]) });
      for (var axis = 0; axis < 3; axis++) {
        centre[axis] += points[at + axis] / 3;
      }
    }
    marks.push({ body: -1, p: project(centre[0], centre[1], centre[2]) });
    marks.sort(function (a, b) { return b.p[2] - a.p[2]; });
    context.font = "bold " + Math.round(11 * ratio) + "px system-ui, sans-serif";
    context.textBaseline = "bottom";
    context.textAlign = "left";
    marks.forEach(function (mark) {
      var x = mark.p[0];
      var y = mark.p[1];
      if (!isFinite(x) || !isFinite(y)) {
        return;
      }
      if (mark.body < 0) {
        dot(x, y, 2.5 * ratio, "#000000", null);
        return;
      }
      dot(x, y, 6 * ratio, BODY_COLOURS[mark.body], "#ffffff");
      context.fillStyle = BODY_COLOURS[mark.body];
      context.fillText(String(mark.body + 1), x + 6 * ratio, y - 4 * ratio);
    });
  }

  // Draws the row; a canvas not laid out yet (a frame still hidden) is left
  // until its size comes.
  function draw(row) {
    if (rows === 0 || canvas.clientWidth === 0 || canvas.clientHeight === 0) {
      return;
    }
    if (!backgroundValid) {
      fitCanvas();
      projectPaths();
      drawBackground();
    }
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(background, 0, 0);
    context.lineCap = "round";
    context.lineJoin = "round";
    context.lineWidth = 1.5 * ratio;
    for (var body = 0; body < 3; body++) {
      context.strokeStyle = BODY_COLOURS[body];
      strokePath(context, body, row);
    }
    if (place) {
      drawCollision();
    }
    drawBodies(row);
    if (frame === null) {
      frame = row;
      if (window.performance && performance.mark) {
        performance.mark("quorvane-first-frame");
      }
    }
  }

  function changed() {
    backgroundValid = false;
  }

  return {
    rows: rows,
    draw: draw,
    // Turns the camera by angles in radians; the pitch stays within a
    // quarter turn up or down.
    turn: function (yaw, pitch) {
      camera.yaw += yaw;
      camera.pitch = Math.max(-1.5, Math.min(1.5, camera.pitch + pitch));
      changed();
    },
    zoom: function (factor) {
      camera.zoom = Math.max(0.2, Math.min(50, camera.zoom * factor));
      changed();
    },
    reset: function () {
      camera.yaw = START_YAW;
      camera.pitch = START_PITCH;
      camera.zoom = 1;
      changed();
    },
    resize: changed
  };
}
