#pragma once

// Painting one picture in horizontal bands at once over the shared pool, for frames whose single
// drawing (a turned, scaled picture across most of a window) would take one thread too long.

#include <QImage>
#include <QPainter>

#include <functional>

namespace roza::Bands {

// Calls `draw` once a band of `target`, each on a thread of its own, with a painter on that band
// alone: its coordinates are the whole picture's (in points, at the picture's pixel ratio) and it
// clips to the band. `draw` may add to the painter's transform, never replace it, and must only
// read what it shares with the other bands. Returns once every band is drawn. A small picture is
// drawn in one band, on the calling thread.
void paint(QImage& target, const std::function<void(QPainter&)>& draw);

} // namespace roza::Bands
