// CPtTLScaleUnits: the one rule between times and pixels of the timeline, with the limits that keep
// the scale valid. A major tick is `pixels` pixels wide and lasts `ms` milliseconds; labels stand
// every `interval` major ticks.
//
// Limits: pixels per major tick at least 10 (so that a minor tick, a tenth of it, is at least one
// pixel), interval at least 1, and milliseconds per major tick between kMinMs and kMaxMs whatever
// the zoom factor: at the smallest factor a tick is 10 ms (labels then show milliseconds), at the
// largest 10 minutes. Every loop over ticks therefore advances, and no conversion divides by zero.
//
// All arithmetic is on 64-bit integers, divisions truncate. A pure value; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct CPtTLScaleUnits {
    static constexpr int32_t kMinPixels = 10;
    static constexpr int64_t kMinMs = 10;
    static constexpr int64_t kMaxMs = 600000;

    int32_t pixels = 100;  // per major tick
    int64_t baseMs = 1000; // configured milliseconds per major tick (zoom 1)
    int64_t ms = 1000;     // milliseconds per major tick at the current zoom
    int32_t interval = 1;  // labels every interval major ticks
    bool showms = false;

    // From the configuration's values, made valid.
    static CPtTLScaleUnits FromConfig(int32_t pixels, int32_t ms, int32_t interval, int32_t showms) {
        CPtTLScaleUnits u;
        u.pixels = std::max(pixels, kMinPixels);
        u.baseMs = std::clamp<int64_t>(ms, kMinMs, kMaxMs);
        u.ms = u.baseMs;
        u.interval = std::max(interval, 1);
        u.showms = showms != 0;
        return u;
    }

    // Milliseconds per major tick for a zoom factor: the configured value times factor, truncated
    // and kept within the limits. False (nothing changed) for a factor that is not a positive number.
    bool SetZoom(double factor) {
        if (!std::isfinite(factor) || factor <= 0.0)
            return false;
        const double wanted = std::trunc(static_cast<double>(baseMs) * factor);
        ms = static_cast<int64_t>(std::clamp(wanted, double(kMinMs), double(kMaxMs)));
        return true;
    }
    // The factor in effect (after the limits).
    double Zoom() const { return static_cast<double>(ms) / static_cast<double>(baseMs); }

    // Pixels right of time 0 for a time in 100-ns units.
    int64_t PixelsOf(int64_t time) const { return time * pixels / ms / 10000; }
    // The time of a pixel distance right of time 0.
    int64_t TimeOf(int64_t px) const { return px * 10000 * ms / pixels; }
    // Labels carry milliseconds when asked, or when a label step is not a whole second.
    bool LabelsWithMs() const { return showms || (ms * interval) % 1000 != 0; }
};
