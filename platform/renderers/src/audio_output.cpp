/*
 * Opens the default sound device for 16-bit PCM on a thread of its own with its own event loop,
 * where a timer moves bytes from a queue into the device every few milliseconds. open builds the
 * QAudioSink, its buffer and the timer on that thread through one blocking call and publishes them
 * in m_device, which only that thread touches afterwards. write and clear work on m_queue under
 * m_mutex from any thread, and pump drains whole frames from it into the device's free space. The
 * destructor dismantles the device on its own thread before ending the thread and deleting the
 * worker.
 */
#include "audio_output.h"

#include "graph/media_type.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace pt {

namespace {
// The pump period; the device buffer holds about 200 ms ahead of the sink and the queue at most
// about 500 ms more.
constexpr int kPumpIntervalMs = 10;
constexpr int kDeviceBufferMs = 200;
constexpr int kQueueMs = 500;
} // namespace

struct AudioOutput::Device {
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr; // owned by the sink
    std::unique_ptr<QTimer> timer;
};

bool AudioOutput::deviceAvailable() {
    if (!QCoreApplication::instance())
        return false;
    return !QMediaDevices::defaultAudioOutput().isNull();
}

std::unique_ptr<AudioOutput> AudioOutput::open(const WaveFormat& wave) {
    // Only 16-bit samples are accepted, so a frame is channels × 2 bytes; a zero channel count or
    // rate is refused before the device is asked.
    if (wave.bitsPerSample != 16 || wave.channels == 0 || wave.samplesPerSec == 0 || !deviceAvailable())
        return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(int(wave.samplesPerSec));
    format.setChannelCount(wave.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return nullptr;

    std::unique_ptr<AudioOutput> out(new AudioOutput());
    out->m_blockAlign = size_t(wave.channels) * 2;
    const size_t bytesPerSecond = size_t(wave.samplesPerSec) * out->m_blockAlign;
    // Half a second rounded down to whole frames and never below one frame: 48000 Hz stereo is
    // 4-byte frames, 192000 bytes a second, so 96000 bytes.
    out->m_capacity =
        std::max(out->m_blockAlign, bytesPerSecond * kQueueMs / 1000 / out->m_blockAlign * out->m_blockAlign);
    out->m_thread = std::make_unique<QThread>();
    out->m_thread->setObjectName(QStringLiteral("Pictavo sound output"));
    out->m_worker = new QObject();
    out->m_worker->moveToThread(out->m_thread.get());
    out->m_thread->start();

    // The sink and its timer are created, used and destroyed on the output thread only. The
    // output thread never waits for this one, so a blocking call is safe here.
    AudioOutput* self = out.get();
    bool started = false;
    QMetaObject::invokeMethod(
        out->m_worker,
        [self, &device, &format, bytesPerSecond, &started] {
            auto d = std::make_unique<Device>();
            d->sink = std::make_unique<QAudioSink>(device, format);
            // 200 ms of sound: 38400 bytes for 48000 Hz stereo.
            d->sink->setBufferSize(qsizetype(bytesPerSecond * kDeviceBufferMs / 1000));
            d->io = d->sink->start();
            // On failure m_device stays null and started stays false, so open returns null; the
            // half-built Device is destroyed on this thread by its unique_ptr.
            if (!d->io || d->sink->error() != QAudio::NoError)
                return;
            d->timer = std::make_unique<QTimer>();
            d->timer->setInterval(kPumpIntervalMs);
            QObject::connect(d->timer.get(), &QTimer::timeout, [self] { self->pump(); });
            d->timer->start();
            // Published only once the timer runs; pump, setPaused and the destructor read m_device
            // on this same thread.
            self->m_device = d.release();
            started = true;
        },
        Qt::BlockingQueuedConnection);
    if (!started)
        return nullptr; // the destructor ends the thread
    return out;
}

AudioOutput::~AudioOutput() {
    if (m_thread && m_thread->isRunning()) {
        QMetaObject::invokeMethod(
            m_worker,
            [this] {
                // Ownership is taken back so the timer and the sink are destroyed on the output
                // thread that created them; a null m_device (a failed open) needs no teardown.
                std::unique_ptr<Device> d(m_device);
                m_device = nullptr;
                if (d) {
                    d->timer.reset();
                    d->sink->stop();
                }
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
    delete m_worker; // its thread has ended
}

void AudioOutput::write(const uint8_t* data, size_t bytes) {
    std::lock_guard lock(m_mutex);
    const size_t room = m_capacity > m_queue.size() ? m_capacity - m_queue.size() : 0;
    // Whole frames that fit, the rest dropped: with 4-byte frames, 10 bytes of room and 15
    // offered, 8 are queued.
    const size_t n = std::min(bytes, room) / m_blockAlign * m_blockAlign;
    m_queue.insert(m_queue.end(), data, data + n);
}

void AudioOutput::clear() {
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void AudioOutput::setPaused(bool paused) {
    QMetaObject::invokeMethod(
        m_worker,
        [this, paused] {
            if (!m_device)
                return;
            if (paused)
                m_device->sink->suspend();
            else
                m_device->sink->resume();
        },
        Qt::QueuedConnection);
}

void AudioOutput::pump() {
    if (!m_device || !m_device->io)
        return;
    // At most what the sink can take now, in whole frames; the bytes are copied out under the lock
    // and written after it, so writers never wait on the device.
    const qsizetype free = m_device->sink->bytesFree();
    if (free <= 0)
        return;
    std::vector<uint8_t> chunk;
    {
        std::lock_guard lock(m_mutex);
        const size_t n = std::min(size_t(free), m_queue.size()) / m_blockAlign * m_blockAlign;
        if (n == 0)
            return;
        chunk.assign(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(n));
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(n));
    }
    m_device->io->write(reinterpret_cast<const char*>(chunk.data()), qint64(chunk.size()));
}

} // namespace pt
