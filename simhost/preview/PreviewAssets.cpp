#include "simhost/preview/PreviewAssets.h"

const char* PreviewStyle() {
    return R"CSS(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; padding: 12px 16px; color: #212529; background: #fff; }
h1 { font-size: 18px; margin: 0 0 4px; }
p.run { margin: 0 0 8px; color: #495057; }
#controls { display: flex; gap: 10px; align-items: center; margin: 0 0 8px; }
#controls input[type=range] { width: 520px; }
#controls output { font-variant-numeric: tabular-nums; min-width: 64px; }
#map { display: block; border: 1px solid #ced4da; }
#map text { font-size: 12px; fill: #495057; }
#map .label { font-size: 11px; font-weight: bold; }
#legend { margin: 8px 0; display: flex; flex-wrap: wrap; gap: 14px; }
#legend span.swatch { display: inline-block; width: 22px; height: 4px; vertical-align: middle; margin-right: 5px; }
#plots { display: flex; flex-wrap: wrap; gap: 12px; }
#plots figure { margin: 0; }
#plots figcaption { font-size: 12px; color: #495057; }
ul.packages { padding-left: 20px; }
.error { color: #c92a2a; }
#map .object.waiting circle { fill: #e03131; }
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

  var objectLayer = document.getElementById("objects");
  var marks = data.objects.map(function (object) {
    var g = element("g", { "class": "object", "data-id": object.id, display: "none" }, objectLayer);
    element("title", {}, g).textContent = object.name + " (instance " + object.id + ")";
    element("path", { d: "M0,0V-10", stroke: "#212529", "stroke-width": 2 }, g);
    element("circle", { r: 5, fill: "#ffffff", stroke: "#212529", "stroke-width": 2 }, g);
    return g;
  });
  var aircraft = element("g", { id: "plane", display: "none" }, document.getElementById("aircraft"));
  element("title", {}, aircraft).textContent = "The aircraft";
  element("path", { d: "M0,-9L7,8L0,4L-7,8Z", fill: "#fab005", stroke: "#212529", "stroke-width": 1.5 }, aircraft);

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

  function place(node, values, index, next, f, stride) {
    var x = values[index * stride], y = values[index * stride + 1];
    var h = stride > 2 ? values[index * stride + 2] : 0;
    if (next >= 0) {
      x += (values[next * stride] - x) * f;
      y += (values[next * stride + 1] - y) * f;
      if (stride > 2) { h = turn(h, values[next * stride + 2], f); }
    }
    node.setAttribute("transform", "translate(" + x.toFixed(1) + "," + y.toFixed(1) + ") rotate(" + h.toFixed(0) + ")");
    node.setAttribute("display", "inline");
  }

  function show(t) {
    t = Math.max(0, Math.min(end, Number(t) || 0));
    var k = sampleAt(t);
    var f = 0;
    if (k >= 0 && k + 1 < times.length && times[k + 1] > times[k]) { f = (t - times[k]) / (times[k + 1] - times[k]); }
    data.objects.forEach(function (object, i) {
      var count = object.p.length / 3, j = k - object.first;
      if (k < 0 || j < 0 || j >= count) { marks[i].setAttribute("display", "none"); return; }
      place(marks[i], object.p, j, j + 1 < count && f > 0 ? j + 1 : -1, f, 3);
      // Waiting for the user's aircraft: filled red.
      var waiting = object.w !== undefined && object.w.indexOf(j) >= 0;
      marks[i].setAttribute("class", waiting ? "object waiting" : "object");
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

  // Where each route's probe point lands in the window, for the tests' screenshot check.
  function markScreenPositions() {
    var matrix = map.getScreenCTM();
    Array.prototype.forEach.call(map.querySelectorAll("g.route"), function (route) {
      var probe = route.getAttribute("data-probe").split(",");
      var point = map.createSVGPoint();
      point.x = Number(probe[0]);
      point.y = Number(probe[1]);
      var screen = point.matrixTransform(matrix);
      route.setAttribute("data-screen", Math.round(screen.x + window.scrollX) + "," + Math.round(screen.y + window.scrollY));
    });
  }

  function timeFromAddress() {
    var match = /(?:^#|&)t=([0-9.]+)/.exec(window.location.hash);
    return match ? Number(match[1]) : 0;
  }
  window.addEventListener("hashchange", function () { stop(); show(timeFromAddress()); });
  markScreenPositions();
  show(timeFromAddress());
})();
)JS";
}
