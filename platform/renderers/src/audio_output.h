// The sound device side of the audio renderer: a thread with its own Qt event loop that owns the
// sound output (which must be used from one thread only) and feeds it from a bounded buffer every
// few milliseconds. The streaming thread writes into the buffer and never waits: what does not fit
// is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QObject;

namespace pt {

struct WaveFormat;

class AudioOutput {
public:
    // True when the system has a default sound output device (and an application object exists,
    // which the multimedia back end needs). Application thread.
    static bool deviceAvailable();
    // Opens the default device for 16-bit PCM of the given format; null when it cannot (no device,
    // format refused). Application thread.
    static std::unique_ptr<AudioOutput> open(const WaveFormat& format);
    // Stops the device and ends the thread. Application thread.
    ~AudioOutput();

    // Any thread, never blocking on the device: queues sound for playing; the part that does not
    // fit in the buffer is dropped.
    void write(const uint8_t* data, size_t bytes);
    // Drops what is queued (a flush). Any thread.
    void clear();
    // Suspends or resumes the device (pause, run). Application thread; returns at once.
    void setPaused(bool paused);

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    struct Device; // lives on the output thread

private:
    AudioOutput() = default;
    // Moves queued sound into the device (output thread).
    void pump();

    std::unique_ptr<QThread> m_thread;
    QObject* m_worker = nullptr; // output-thread object; deleted with the thread's end
    Device* m_device = nullptr;  // owned by the output thread

    std::mutex m_mutex; // the queue
    std::vector<uint8_t> m_queue;
    size_t m_capacity = 0;
    size_t m_blockAlign = 1;
};

} // namespace pt
