#include "simhost/preview/PreviewAssets.h"

const char* PreviewStyle() {
    return R"CSS(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; padding: 12px 16px; color: #212529; background: #fff; }
h1 { font-size: 18px; margin: 0 0 4px; }
p.run { margin: 0 0 8px; color: #495057; }
#controls { display: flex; gap: 10px; align-items: center; margin: 0 0 8px; }
#controls input[type=range] { width: 520px; }
#controls output { font-variant-numeric: tabular-nums; min-width: 64px; }
#map { display: block; border: 1px solid #ced4da; cursor: grab; user-select: none; touch-action: none; --k: 1; }
#map.dragging { cursor: grabbing; }
#map text { font-size: 12px; fill: #495057; }
#map .label { font-size: 11px; font-weight: bold; }
/* Zoomed in, lines keep their width on the screen and marks and labels their size. */
#view path, #view polyline, #view rect, #view circle { vector-effect: non-scaling-stroke; }
#view text { font-size: calc(12px / var(--k)); }
#view .label { font-size: calc(11px / var(--k)); }
#view circle.wp { r: calc(4px / var(--k)); }
#view circle.badge { r: calc(9px / var(--k)); }
#view .finding circle { r: calc(7px / var(--k)); }
#view .hold circle { r: calc(5px / var(--k)); }
#view .reversal circle { r: calc(7px / var(--k)); }
.hold circle { fill: #c92a2a; stroke: #ffffff; stroke-width: 1.5; }
#map .hold text { fill: #c92a2a; font-weight: bold; }
.reversal circle { fill: none; stroke: #212529; stroke-width: 2; stroke-dasharray: 4 2; }
.airport .pavement { fill: #dee2e6; stroke: #adb5bd; stroke-width: 0.5; }
.airport .boundary { fill: none; stroke: #5c940d; stroke-width: 1.5; stroke-dasharray: 6 3; }
.airport .taxiline { fill: none; stroke: #f59f00; stroke-width: 1; }
.airport .runway path { fill: #495057; }
.airport .runway path.centre { fill: none; stroke: #f8f9fa; stroke-width: 1; stroke-dasharray: 6 6; }
.airport .water-runway path { fill: none; stroke: #1c7ed6; stroke-width: 1.5; stroke-dasharray: 4 3; }
.airport .helipad rect { fill: #495057; }
#map .airport text.runway-end { font-size: calc(11px / var(--k)); font-weight: bold; fill: #212529;
  text-anchor: middle; dominant-baseline: middle; }
.static rect.footprint { fill: #343a40; stroke: #212529; stroke-width: 1; }
.static path.front { stroke: #343a40; stroke-width: 2; }
.object rect.footprint { fill: #ffffff; stroke: #212529; stroke-width: 1.5; }
.problem rect { fill: none; stroke: #e03131; stroke-width: 3; }
.problem circle.badge { fill: #e03131; }
.finding circle { fill: none; stroke: #e03131; stroke-width: 3; }
.finding.warning circle { stroke: #f08c00; }
.finding.far circle { stroke-dasharray: 3 2; }
#legend-airport span.swatch.finding { width: 10px; height: 10px; border: 3px solid #e03131; border-radius: 8px; box-sizing: border-box; }
#alerts { margin: 0 0 8px; padding-left: 20px; }
ul.problems li.warning { color: #e67700; }
ul.problems span.source { color: #495057; }
#map .problem text.badge { fill: #ffffff; font-weight: bold; text-anchor: middle; }
#legend-airport { margin: 0 0 8px; display: flex; flex-wrap: wrap; gap: 14px; }
#legend-airport span.swatch { display: inline-block; width: 22px; height: 4px; vertical-align: middle; margin-right: 5px; }
ul.problems { margin: 2px 0 6px; color: #c92a2a; font-family: ui-monospace, monospace; font-size: 12px; }
p.airport-note { margin: 2px 0; color: #495057; }
#legend { margin: 8px 0; display: flex; flex-wrap: wrap; gap: 14px; }
#legend span.swatch { display: inline-block; width: 22px; height: 4px; vertical-align: middle; margin-right: 5px; }
#plots { display: flex; flex-wrap: wrap; gap: 12px; }
#plots figure { margin: 0; }
#plots figcaption { font-size: 12px; color: #495057; }
ul.packages { padding-left: 20px; }
.error { color: #c92a2a; }
#map .object.waiting circle, #map .object.waiting rect.footprint { fill: #e03131; }
#map .object.waiting.for-aircraft circle, #map .object.waiting.for-aircraft rect.footprint { fill: #1971c2; }
#map .object.waiting.for-vehicle circle, #map .object.waiting.for-vehicle rect.footprint { fill: #f08c00; }
#legend span.swatch.waiting-user { background: #e03131; height: 10px; width: 10px; border-radius: 5px; }
#legend span.swatch.waiting-aircraft { background: #1971c2; height: 10px; width: 10px; border-radius: 5px; }
#legend span.swatch.waiting-vehicle { background: #f08c00; height: 10px; width: 10px; border-radius: 5px; }
#legend span.swatch.other-aircraft { background: #74c0fc; height: 10px; width: 10px; }
#map .object.peer circle { fill: #f76707; }
#legend span.swatch.hold { background: #c92a2a; height: 10px; width: 10px; border-radius: 5px; }
#legend span.swatch.reversal { background: none; height: 10px; width: 10px; border-radius: 6px; border: 2px dashed #212529; }
#legend span.swatch.peer { background: #f76707; height: 10px; width: 10px; border-radius: 5px; }
)CSS";
}

// Plain ES5 with no library: the page must work from a file, offline, in any current browser.
const char* PreviewScript() {
    return R"JS(
(function () {
  "use strict";
  var NS = "http://www.w3.org/2000/svg";
  var data = JSON.parse(document.getElementById("run-data").textContent);
  var map = document.getElementById("map");
  var slider = document.getElementById("time");
  var clock = document.getElementById("clock");
  var playButton = document.getElementById("play");
  var speed = document.getElementById("speed");
  var times = data.times;
  var end = times.length ? times[times.length - 1] : 0;

  function element(name, attributes, parent) {
    var node = document.createElementNS(NS, name);
    for (var key in attributes) { node.setAttribute(key, attributes[key]); }
    if (parent) { parent.appendChild(node); }
    return node;
  }

  // Marks of moving objects: the object at its size where its file gave one, else a round mark with a
  // heading tick. Each mark is one group that show() moves and turns; further kinds of mark go here.
  function drawFootprint(g, fp) {
    element("rect", { "class": "footprint", x: fp[0], y: fp[1], width: fp[2], height: fp[3] }, g);
  }
  function drawRoundMark(g) {
    element("path", { d: "M0,0V-10", stroke: "#212529", "stroke-width": 2 }, g);
    element("circle", { r: 5, fill: "#ffffff", stroke: "#212529", "stroke-width": 2 }, g);
  }
  var objectLayer = document.getElementById("objects");
  var marks = data.objects.map(function (object) {
    var g = element("g", { "class": "object", "data-id": object.id, display: "none" }, objectLayer);
    element("title", {}, g).textContent = object.name + " (instance " + object.id + ")";
    if (object.fp) { drawFootprint(g, object.fp); g.realSize = true; } else { drawRoundMark(g); }
    return g;
  });
  // What other plugins drew has no identity from sample to sample: a pool of round orange marks, as many as
  // the most drawn at once, placed anew at every sample.
  var peerMarks = [];
  function peerMark(n) {
    while (peerMarks.length <= n) {
      var g = element("g", { "class": "object peer", display: "none" }, objectLayer);
      element("title", {}, g).textContent = "drawn by another plugin";
      drawRoundMark(g);
      peerMarks.push(g);
    }
    return peerMarks[n];
  }
  function showDrawn(k) {
    var poses = data.drawn && k >= 0 && k < data.drawn.length ? data.drawn[k] : [];
    var count = poses.length / 3;
    for (var n = 0; n < count; n++) { place(peerMark(n), poses, n, -1, 0, 3); }
    for (var m = count; m < peerMarks.length; m++) { peerMarks[m].setAttribute("display", "none"); }
  }
  var aircraft = element("g", { id: "plane", display: "none" }, document.getElementById("aircraft"));
  element("title", {}, aircraft).textContent = "The aircraft";
  element("path", { d: "M0,-9L7,8L0,4L-7,8Z", fill: "#fab005", stroke: "#212529", "stroke-width": 1.5 }, aircraft);
  // The other aircraft like the user's, in their own colour, their id (and span, if known) on hover.
  var otherMarks = (data.traffic || []).map(function (other) {
    var mark = element("g", { "class": "other-aircraft", "data-id": other.id, display: "none" }, document.getElementById("aircraft"));
    element("title", {}, mark).textContent = other.id + (other.span ? ", span " + other.span + " m" : "");
    element("path", { d: "M0,-9L7,8L0,4L-7,8Z", fill: "#74c0fc", stroke: "#212529", "stroke-width": 1.5 }, mark);
    return mark;
  });

  // The last sample at or before t.
  function sampleAt(t) {
    var low = 0, high = times.length - 1;
    if (high < 0 || t < times[0]) { return -1; }
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (times[middle] <= t) { low = middle; } else { high = middle - 1; }
    }
    return low;
  }

  function turn(from, to, f) {
    var delta = ((to - from) % 360 + 540) % 360 - 180;
    return from + delta * f;
  }

  // Marks that stand for an object without showing its size keep their size on the screen at any zoom.
  var markScale = "";
  function place(node, values, index, next, f, stride) {
    var x = values[index * stride], y = values[index * stride + 1];
    var h = stride > 2 ? values[index * stride + 2] : 0;
    if (next >= 0) {
      x += (values[next * stride] - x) * f;
      y += (values[next * stride + 1] - y) * f;
      if (stride > 2) { h = turn(h, values[next * stride + 2], f); }
    }
    var size = node.realSize ? "" : markScale;
    node.setAttribute("transform", "translate(" + x.toFixed(1) + "," + y.toFixed(1) + ") rotate(" + h.toFixed(0) + ")" + size);
    node.setAttribute("display", "inline");
  }

  var currentTime;
  function show(t) {
    t = Math.max(0, Math.min(end, Number(t) || 0));
    currentTime = t;
    var k = sampleAt(t);
    var f = 0;
    if (k >= 0 && k + 1 < times.length && times[k + 1] > times[k]) { f = (t - times[k]) / (times[k + 1] - times[k]); }
    data.objects.forEach(function (object, i) {
      var count = object.p.length / 3, j = k - object.first;
      if (k < 0 || j < 0 || j >= count) { marks[i].setAttribute("display", "none"); return; }
      place(marks[i], object.p, j, j + 1 < count && f > 0 ? j + 1 : -1, f, 3);
      // Waiting: filled in the colour of what it waits for.
      var waiting = object.w !== undefined && object.w.indexOf(j) >= 0 ? "object waiting" :
        object.wa !== undefined && object.wa.indexOf(j) >= 0 ? "object waiting for-aircraft" :
        object.wv !== undefined && object.wv.indexOf(j) >= 0 ? "object waiting for-vehicle" : "object";
      marks[i].setAttribute("class", waiting);
    });
    if (data.drawn) { showDrawn(k); }
    otherMarks.forEach(function (mark, i) {
      var other = data.traffic[i], j = k - other.first, count = other.p.length / 3;
      if (k < 0 || j < 0 || j >= count) { mark.setAttribute("display", "none"); return; }
      place(mark, other.p, j, j + 1 < count && f > 0 ? j + 1 : -1, f, 3);
    });
    if (k >= 0 && data.aircraft.length) {
      place(aircraft, data.aircraft, k, k + 1 < times.length && f > 0 ? k + 1 : -1, f, 2);
    }
    Array.prototype.forEach.call(document.querySelectorAll("svg.plot"), function (plot) {
      var x0 = Number(plot.getAttribute("data-x0")), x1 = Number(plot.getAttribute("data-x1"));
      var x = end > 0 ? x0 + (x1 - x0) * t / end : x0;
      var cursor = plot.querySelector(".cursor");
      cursor.setAttribute("x1", x.toFixed(1));
      cursor.setAttribute("x2", x.toFixed(1));
    });
    slider.value = t;
    clock.textContent = t.toFixed(1) + " s";
    document.body.setAttribute("data-time", t.toFixed(2));
  }

  var playing = false, last = 0;
  function frame(now) {
    if (!playing) { return; }
    var t = Number(slider.value) + (now - last) / 1000 * Number(speed.value);
    last = now;
    show(t);
    if (t >= end) { stop(); } else { window.requestAnimationFrame(frame); }
  }
  function stop() { playing = false; playButton.textContent = "Play"; }
  playButton.addEventListener("click", function () {
    if (playing) { stop(); return; }
    if (Number(slider.value) >= end) { show(0); }
    playing = true;
    playButton.textContent = "Pause";
    last = window.performance.now();
    window.requestAnimationFrame(frame);
  });
  slider.addEventListener("input", function () { stop(); show(slider.value); });

  // Zoom and pan: the group "view" holds everything on the ground; screen = k * map + (tx, ty).
  var view = document.getElementById("view");
  var scale = document.getElementById("scale");
  var zoomOutput = document.getElementById("zoom");
  var maxZoom = Number(view.getAttribute("data-max-zoom")) || 20;
  var ppm = Number(scale.getAttribute("data-ppm"));
  var mapWidth = map.viewBox.baseVal.width, mapHeight = map.viewBox.baseVal.height;
  var k = 1, tx = 0, ty = 0;

  // The longest 1, 2 or 5 times a power of ten that fits in about a sixth of the map.
  function updateScaleBar() {
    var wanted = mapWidth / 6 / (ppm * k);
    var metres = Math.pow(10, Math.floor(Math.log(wanted) / Math.LN10));
    if (metres * 5 <= wanted) { metres *= 5; } else if (metres * 2 <= wanted) { metres *= 2; }
    var width = metres * ppm * k;
    var rects = scale.querySelectorAll("rect"), texts = scale.querySelectorAll("text");
    var x = Number(rects[0].getAttribute("x"));
    rects[0].setAttribute("width", (width / 2).toFixed(1));
    rects[1].setAttribute("x", (x + width / 2).toFixed(1));
    rects[1].setAttribute("width", (width / 2).toFixed(1));
    texts[1].setAttribute("x", (x + width).toFixed(1));
    texts[1].textContent = metres >= 1000 ? String(metres / 1000) + " km" : String(Math.round(metres * 1000) / 1000) + " m";
    scale.setAttribute("data-metres", String(metres));
  }

  // Fit: every package's bounds and every mark at once, zoomed out below the usual least zoom where the
  // bounds are that much wider than what the map frames.
  var fitBox = map.getAttribute("data-fit").split(",").map(Number);
  var fitK = Math.min(1, mapWidth / (fitBox[2] - fitBox[0]), mapHeight / (fitBox[3] - fitBox[1]));
  var minZoom = Math.min(0.25, fitK);
  function fit() {
    setView(fitK, mapWidth / 2 - fitK * (fitBox[0] + fitBox[2]) / 2, mapHeight / 2 - fitK * (fitBox[1] + fitBox[3]) / 2);
  }

  function setView(newK, newTx, newTy) {
    k = Math.max(minZoom, Math.min(maxZoom, newK));
    tx = newTx;
    ty = newTy;
    view.setAttribute("transform", "translate(" + tx.toFixed(2) + "," + ty.toFixed(2) + ") scale(" + k.toFixed(4) + ")");
    map.style.setProperty("--k", k.toFixed(4));
    zoomOutput.textContent = (k < 10 ? k.toFixed(1) : k.toFixed(0)) + "\u00d7";
    markScale = " scale(" + (1 / k).toFixed(4) + ")";
    Array.prototype.forEach.call(map.querySelectorAll("g.arrows path, g.static.mark"), function (node) {
      var base = node.getAttribute("data-at");
      if (base === null) {
        base = node.getAttribute("transform").replace(/ scale\([^)]*\)$/, "");
        node.setAttribute("data-at", base);
      }
      node.setAttribute("transform", base + markScale);
    });
    updateScaleBar();
    updateOverview();
    markScreenPositions();
    if (typeof currentTime === "number") { show(currentTime); }
  }

  // The overview's frame follows the part of the map in view.
  var overviewFrame = map.querySelector("#overview rect.frame");
  var frameBox = overviewFrame ? ["x", "y", "width", "height"].map(function (name) {
    return Number(overviewFrame.getAttribute(name));
  }) : null;
  function updateOverview() {
    if (!frameBox) { return; }
    overviewFrame.setAttribute("x", (frameBox[0] + frameBox[2] * (-tx / k) / mapWidth).toFixed(1));
    overviewFrame.setAttribute("y", (frameBox[1] + frameBox[3] * (-ty / k) / mapHeight).toFixed(1));
    overviewFrame.setAttribute("width", (frameBox[2] / k).toFixed(1));
    overviewFrame.setAttribute("height", (frameBox[3] / k).toFixed(1));
  }

  // Zooms by factor about a point of the map (map units, as the svg's own coordinates).
  function zoomAbout(factor, x, y) {
    var newK = Math.max(minZoom, Math.min(maxZoom, k * factor));
    var f = newK / k;
    setView(newK, x - (x - tx) * f, y - (y - ty) * f);
  }

  function svgPoint(event) {
    var point = map.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    return point.matrixTransform(map.getScreenCTM().inverse());
  }

  map.addEventListener("wheel", function (event) {
    event.preventDefault();
    var at = svgPoint(event);
    zoomAbout(Math.pow(1.0015, -event.deltaY), at.x, at.y);
  }, { passive: false });
  var drag = null;
  map.addEventListener("pointerdown", function (event) {
    drag = { at: svgPoint(event), tx: tx, ty: ty };
    map.setPointerCapture(event.pointerId);
    map.classList.add("dragging");
  });
  map.addEventListener("pointermove", function (event) {
    if (!drag) { return; }
    var at = svgPoint(event);
    setView(k, drag.tx + at.x - drag.at.x, drag.ty + at.y - drag.at.y);
  });
  function endDrag() { drag = null; map.classList.remove("dragging"); }
  map.addEventListener("pointerup", endDrag);
  map.addEventListener("pointercancel", endDrag);
  document.getElementById("fit").addEventListener("click", fit);

  // Where probe points land in the window, for the tests' screenshot checks: each route's, runway's and
  // finding's, the map's middle, each static object's place and the length of its footprint, and the
  // pixels per metre of the scale bar.
  function screenOf(node, x, y) {
    var point = map.createSVGPoint();
    point.x = x;
    point.y = y;
    var screen = point.matrixTransform(node.getScreenCTM());
    return Math.round(screen.x + window.scrollX) + "," + Math.round(screen.y + window.scrollY);
  }
  function markScreenPositions() {
    Array.prototype.forEach.call(map.querySelectorAll("g.route, g.runway, g.finding"), function (node) {
      var probe = node.getAttribute("data-probe").split(",");
      node.setAttribute("data-screen", screenOf(node, Number(probe[0]), Number(probe[1])));
    });
    var mapScale = map.getScreenCTM().a;
    map.setAttribute("data-screen-middle", screenOf(map, mapWidth / 2, mapHeight / 2));
    Array.prototype.forEach.call(map.querySelectorAll("g.static"), function (node) {
      node.setAttribute("data-screen", screenOf(node, 0, 0));
      var footprint = node.querySelector("rect.footprint");
      if (footprint) {
        var length = Number(footprint.getAttribute("height")) * k * mapScale;
        node.setAttribute("data-screen-length", length.toFixed(2));
      }
    });
    scale.setAttribute("data-screen-ppm", (ppm * k * mapScale).toFixed(4));
  }

  function fromAddress(name, fallback) {
    var match = new RegExp("(?:^#|&)" + name + "=([0-9.]+)").exec(window.location.hash);
    return match ? Number(match[1]) : fallback;
  }
  // #center=LAT,LON: the point of the map that the view is centred on, by latitude and longitude.
  function centreFromAddress() {
    var match = /(?:^#|&)center=(-?[0-9.]+),(-?[0-9.]+)/.exec(window.location.hash);
    if (!match) { return null; }
    var centre = map.getAttribute("data-centre").split(",").map(Number);
    var perDegree = map.getAttribute("data-pixels-per-degree").split(",").map(Number);
    return { x: mapWidth / 2 + (Number(match[2]) - centre[1]) * perDegree[1],
             y: mapHeight / 2 - (Number(match[1]) - centre[0]) * perDegree[0] };
  }
  // #fit=1 opens the page as the Fit button shows it.
  function viewFromAddress() {
    if (fromAddress("fit", 0) === 1) { fit(); return; }
    var zoom = Math.max(minZoom, Math.min(maxZoom, fromAddress("zoom", 1)));
    var at = centreFromAddress();
    if (at) {
      setView(zoom, mapWidth / 2 - at.x * zoom, mapHeight / 2 - at.y * zoom);
      return;
    }
    setView(1, 0, 0);
    if (zoom !== 1) { zoomAbout(zoom, mapWidth / 2, mapHeight / 2); }
  }
  window.addEventListener("hashchange", function () { stop(); viewFromAddress(); show(fromAddress("t", 0)); });
  viewFromAddress();
  show(fromAddress("t", 0));
})();
)JS";
}
