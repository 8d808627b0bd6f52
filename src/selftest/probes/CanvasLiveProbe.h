#pragma once

// The canvas live probe (ROZA_CANVAS_PROBE=1): drives one board's canvas in the real window the way a
// person would, with pointer and key events made here and handed straight to the canvas view, and
// prints one "[canvas-probe] ✓ <label>" or "✗" line per check: pictures dragged, resized and put back,
// a rubber band, nudges, notes typed, duplicated, deleted and undone, boxes, an arrow that follows its
// box, a pen line, a named section, snapping with its guide and without it under ⌘, ⌥A, and zoom.
// Then, with the event loop running between steps, a dropped file and a pasted picture landing where
// they were let go, picked, and a moving GIF and a short video dropped onto the canvas: the GIF plays
// by itself and pauses when pressed, the video waits for its play button, and the GIF rests on a
// frame while the canvas pans.

namespace roza {

class BoardCanvasView;

namespace CanvasLiveProbe {

// Runs the pointer and key checks on the view and starts the drops, paste and media, which go on
// after it returns; once, main thread.
void run(BoardCanvasView& view);
// Makes the canvas view run the probe when its check switches ask for it; once, at start.
void install();

} // namespace CanvasLiveProbe

} // namespace roza
