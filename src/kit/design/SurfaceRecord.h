#pragma once

// What the design layer's surfaces paint on a thread while a record is open there: each frosted
// backdrop (a blur of what lies under a surface: its size, the corner it is cut to and whether it
// had content to blur), each surface tinted through a glass-ink path, and each plain drawing. A check
// opens a record, renders a view and reads what its surfaces were; outside a record nothing is
// counted. No surface of this layer tints through a glass-ink path, so `inked` stays 0 unless one
// is added.

#include <QSizeF>

#include <vector>

namespace roza {

struct SurfaceRecord {
    struct Backdrop {
        QSizeF size;
        double cornerRadius = 0;
        bool sampled = false; // it blurred what lies under it (not only the material's veil)
    };

    std::vector<Backdrop> backdrops;
    int inked = 0;
    int plain = 0;

    // Makes `record` the one this thread's surfaces write to while the scope lives (scopes nest).
    class Scope {
    public:
        explicit Scope(SurfaceRecord& record);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SurfaceRecord* previous_;
    };

    static void noteBackdrop(const QSizeF& size, double cornerRadius, bool sampled);
    static void notePlain();
};

} // namespace roza
