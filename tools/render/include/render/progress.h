// The converter's progress display on standard error: on a terminal one line redrawn in place,
//   [#############.................]  43%  00:12 elapsed  00:16 left  61.2 fps
// and otherwise plain lines ("progress 43% elapsed 00:12 left 00:16 fps 61.2"), one for every
// whole 5 percent, so that logs stay short. Pure formatting apart from the stream it writes to;
// one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pictavo::render {

struct ProgressSample {
    double done = 0;        // movie time rendered, seconds
    double total = 0;       // movie length, seconds (0: unknown)
    double elapsed = 0;     // wall-clock seconds since the start
    int64_t frames = 0;     // frames written so far
};

// Seconds left at the speed measured so far; negative before 1% is done or when nothing moves.
double secondsLeft(const ProgressSample& sample);

// "mm:ss", or "h:mm:ss" from one hour; "--:--" for a negative or non-finite time.
std::string formatClock(double seconds);

// The terminal line (without carriage return), width characters of bar. The percentage is cut
// to 0..100; time left is unknown ("--:--") before 1% is done or when nothing moves; frames per
// second are frames / elapsed (0 before any time has passed).
std::string formatProgressBar(const ProgressSample& sample, int barWidth = 30);
// The plain line.
std::string formatProgressLine(const ProgressSample& sample);

// Writes progress to a stream: the bar redrawn in place when terminal is true, else a plain line
// whenever another 5 percent is done. finish() ends the bar's line (and prints the final plain
// line at 100%).
class ProgressPrinter {
public:
    ProgressPrinter(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}
    void update(const ProgressSample& sample);
    void finish(const ProgressSample& sample);

private:
    std::FILE* m_out;
    bool m_terminal;
    int m_lastStep = -1;
    size_t m_lastWidth = 0;
};

} // namespace pictavo::render
