/*
 * Turns progress samples into text: a bar redrawn in place on a terminal, or otherwise one plain
 * line for each five-percent step. All figures come from percentOf, which guards against a zero or
 * unset total. ProgressPrinter keeps the last line width and the last step between calls.
 */
#include "render/progress.h"

#include <algorithm>
#include <cmath>

namespace pictavo::render {
namespace {

double percentOf(const ProgressSample& s) {
    // Written as !(total > 0) so that a NaN total also counts as unknown.
    if (!(s.total > 0) || !std::isfinite(s.done))
        return 0;
    return std::clamp(s.done / s.total * 100.0, 0.0, 100.0);
}

double framesPerSecond(const ProgressSample& s) { return s.elapsed > 0 ? double(s.frames) / s.elapsed : 0; }

std::string fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

double secondsLeft(const ProgressSample& s) {
    const double pct = percentOf(s);
    // Below one percent no estimate is given, and -1 makes formatClock print --:--; at 25 % after
    // 30 s the result is 30 × 75 / 25 = 90 s left.
    if (pct < 1 || !(s.elapsed > 0))
        return -1;
    return s.elapsed * (100.0 - pct) / pct;
}

std::string formatClock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return "--:--";
    const int64_t s = static_cast<int64_t>(std::llround(seconds));
    char buf[32];
    // 3665 s prints as 1:01:05; below an hour, 90 s prints as 01:30.
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return buf;
}

std::string formatProgressBar(const ProgressSample& sample, int barWidth) {
    const double pct = percentOf(sample);
    barWidth = std::max(barWidth, 1);
    // Truncated, so the bar is full only at 100 %; 42.7 % of a width of 20 gives 8 '#' and 12 '.'.
    const int filled = static_cast<int>(pct / 100.0 * barWidth);
    std::string line = "[" + std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), '.') + "] ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d%%", static_cast<int>(pct));
    line += buf;
    line += "  " + formatClock(sample.elapsed) + " elapsed  " + formatClock(secondsLeft(sample)) + " left  " +
            fixed1(framesPerSecond(sample)) + " fps";
    return line;
}

std::string formatProgressLine(const ProgressSample& sample) {
    return "progress " + std::to_string(static_cast<int>(percentOf(sample))) + "% elapsed " +
           formatClock(sample.elapsed) + " left " + formatClock(secondsLeft(sample)) + " fps " +
           fixed1(framesPerSecond(sample));
}

void ProgressPrinter::update(const ProgressSample& sample) {
    if (m_terminal) {
        const std::string line = formatProgressBar(sample);
        // Pad over a longer previous line so that no stale characters remain.
        const size_t pad = m_lastWidth > line.size() ? m_lastWidth - line.size() : 0;
        std::fprintf(m_out, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
        std::fflush(m_out);
        m_lastWidth = line.size();
        return;
    }
    // Steps of five percent: 0–4 % is step 0 and 5–9 % is step 1, and a line is printed only when
    // the step changes.
    const int step = static_cast<int>(percentOf(sample)) / 5;
    if (step == m_lastStep)
        return;
    m_lastStep = step;
    std::fprintf(m_out, "%s\n", formatProgressLine(sample).c_str());
    std::fflush(m_out);
}

void ProgressPrinter::finish(const ProgressSample& sample) {
    // In line mode the final sample prints only if it reaches a new step; in terminal mode the
    // newline ends the redrawn line.
    update(sample);
    if (m_terminal)
        std::fprintf(m_out, "\n");
    std::fflush(m_out);
}

} // namespace pictavo::render
