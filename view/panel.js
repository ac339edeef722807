// The panel: the shown row's step and, for its clock and each body's
// position and velocity, the text the report prints and the exact hex-float
// text. Both were written by the program from the run's exact values; the
// panel only puts them in their cells, and does no arithmetic on them.

/* exported createPanel */
/* global BODY_COLOURS */

var VALUE_NAMES = ["x", "y", "z", "vx", "vy", "vz"];

function createPanel(doc, data) {
  var table = doc.getElementById("values");
  var stepText = doc.getElementById("panel-step");
  var collisionText = doc.getElementById("panel-collision");
  var perBody = data.velocities ? 6 : 3;
  var cells = [];

  function addRow(name, colour) {
    var row = doc.createElement("tr");
    var head = doc.createElement("th");
    head.scope = "row";
    if (colour) {
      var swatch = doc.createElement("span");
      swatch.className = "swatch";
      swatch.style.background = colour;
      swatch.setAttribute("aria-hidden", "true");
      head.appendChild(swatch);
    }
    head.appendChild(doc.createTextNode(name));
    var report = doc.createElement("td");
    report.className = "report";
    var exact = doc.createElement("td");
    exact.className = "exact";
    row.appendChild(head);
    row.appendChild(report);
    row.appendChild(exact);
    table.appendChild(row);
    cells.push({ report: report, exact: exact });
  }

  addRow("clock t", null);
  for (var body = 0; body < 3; body++) {
    for (var k = 0; k < perBody; k++) {
      addRow("body " + (body + 1) + " " + VALUE_NAMES[k], BODY_COLOURS[body]);
    }
  }

  // A row's texts: its step, then REPORT HEX for each value in the cells'
  // order.
  function texts(row) {
    return data.rows[row].split(" ");
  }

  return {
    show: function (row) {
      var parts = texts(row);
      stepText.textContent = parts[0];
      for (var i = 0; i < cells.length; i++) {
        cells[i].report.textContent = parts[1 + 2 * i];
        cells[i].exact.textContent = parts[2 + 2 * i];
      }
      var collided = data.collision !== null && row === data.rows.length - 1;
      collisionText.hidden = !collided;
      collisionText.textContent = collided
        ? "Then: " + data.collision.text : "";
    },
    // "step 1230, clock 1.23000", for the step slider.
    describe: function (row) {
      var parts = texts(row);
      return "step " + parts[0] + ", clock " + parts[1];
    }
  };
}
