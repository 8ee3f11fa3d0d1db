// Samples and allocators. An allocator owns N buffers of one size; getBuffer hands out a free one
// as a Sample (blocking while all are in use) and the buffer returns to the allocator when the
// sample's last reference is released. Decommitting (a stop) and abortWaits (a flush or a worker
// being stopped) release every thread waiting in getBuffer, so no stop can hang there.
//
// Ownership: a Sample travels with its reference; a pin that receives one owns what it holds. A
// received sample is read-only to the receiver (a tee hands the same sample to every branch).
// Threads: Allocator operations are thread-safe. A Sample is written by the thread that took it
// from getBuffer until it is delivered, and only read afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "component/export.h"
#include "component/hresult.h"
#include "component/unknown.h"
#include "graph/media_type.h"

// Graph results. Success codes are positive, failures negative.
constexpr HRESULT PT_S_NO_MORE_ITEMS = 0x00040103;    // enumeration position past the end
constexpr HRESULT PT_S_DUPLICATE_NAME = 0x0004022D;   // a filter was added under a changed name
constexpr HRESULT PT_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249);
constexpr HRESULT PT_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211); // allocator not committed (stopped)
constexpr HRESULT PT_E_SIZE_NOT_SET = static_cast<HRESULT>(0x80040212);
constexpr HRESULT PT_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x80040215);
constexpr HRESULT PT_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
constexpr HRESULT PT_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT PT_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207);
constexpr HRESULT PT_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022A);
constexpr HRESULT PT_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224);
constexpr HRESULT PT_E_NOT_PAUSED = static_cast<HRESULT>(0x80040225);
constexpr HRESULT PT_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT PT_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217);
constexpr HRESULT PT_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025F);
constexpr HRESULT PT_E_NO_CLOCK = static_cast<HRESULT>(0x80040213);

namespace pt {

class Allocator;

class PT_EXPORT Sample {
public:
    uint32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    // At zero the buffer goes back to its allocator.
    uint32_t Release();

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int32_t size() const { return m_size; } // capacity in bytes
    int32_t actualDataLength() const { return m_length; }
    // E_INVALIDARG when length is negative or larger than the buffer.
    HRESULT setActualDataLength(int32_t length);

    // S_OK with both times; PT_E_SAMPLE_TIME_NOT_SET when the sample carries none.
    HRESULT getTime(RefTime* start, RefTime* stop) const;
    void setTime(RefTime start, RefTime stop);
    void clearTime() { m_hasTime = false; }
    bool hasTime() const { return m_hasTime; }

    bool isSyncPoint() const { return m_syncPoint; }
    void setSyncPoint(bool on) { m_syncPoint = on; }
    bool isDiscontinuity() const { return m_discontinuity; }
    void setDiscontinuity(bool on) { m_discontinuity = on; }
    bool isPreroll() const { return m_preroll; }
    void setPreroll(bool on) { m_preroll = on; }

    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

private:
    friend class Allocator;
    Sample(Allocator* owner, uint8_t* data, int32_t size) : m_owner(owner), m_data(data), m_size(size) {}
    void reset();

    std::atomic<uint32_t> m_refs{0};
    Allocator* m_owner;
    uint8_t* m_data;
    int32_t m_size;
    int32_t m_length = 0;
    RefTime m_start = 0;
    RefTime m_stop = 0;
    bool m_hasTime = false;
    bool m_syncPoint = false;
    bool m_discontinuity = false;
    bool m_preroll = false;
};

struct AllocatorProperties {
    int32_t buffers = 0;
    int32_t bufferSize = 0;
    int32_t align = 1; // buffers are always 64-byte aligned at least
    int32_t prefix = 0;
};

class PT_EXPORT Allocator {
public:
    static ComPtr<Allocator> create();

    uint32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release();

    // Asks for request.buffers buffers of request.bufferSize bytes; *actual receives what is
    // granted (all of it, unless limited by setGrantLimit). PT_E_BUFFERS_OUTSTANDING while committed
    // or while samples are out; E_INVALIDARG for negative or zero sizes.
    HRESULT setProperties(const AllocatorProperties& request, AllocatorProperties* actual);
    HRESULT getProperties(AllocatorProperties* out) const;
    // Caps what setProperties grants (a stand-in for memory limits; tests use it).
    void setGrantLimit(int32_t maxBuffers, int32_t maxBufferSize);

    // Allocates the buffers (once) and lets getBuffer hand them out. PT_E_SIZE_NOT_SET before
    // setProperties; E_OUTOFMEMORY when the memory cannot be had.
    HRESULT commit();
    // getBuffer fails from now on and every waiting caller returns PT_E_NOT_COMMITTED. Buffers out
    // stay valid until their samples are released.
    HRESULT decommit();
    bool isCommitted() const;

    // A free buffer as a sample with its length 0, no times and no flags. With wait, blocks while
    // all buffers are out. PT_E_NOT_COMMITTED when not committed or decommitted while waiting;
    // E_ABORT when abortWaits released the wait; S_FALSE without wait when none is free.
    HRESULT getBuffer(ComPtr<Sample>& out, bool wait = true);
    // Releases the threads now waiting in getBuffer with E_ABORT (later calls wait normally).
    void abortWaits();

    // How many buffers are free now (diagnostics and tests).
    int32_t freeCount() const;
    // How many threads wait in getBuffer now (diagnostics and tests).
    int32_t waitingCount() const;

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator();

private:
    friend class Sample;
    Allocator() = default;
    void returnSample(Sample* sample);

    std::atomic<uint32_t> m_refs{1};
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    AllocatorProperties m_props;
    bool m_propsSet = false;
    bool m_committed = false;
    uint64_t m_abortGeneration = 0;
    int32_t m_waiting = 0;
    int32_t m_limitBuffers = 0;
    int32_t m_limitSize = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> m_memory{nullptr, nullptr};
    std::vector<std::unique_ptr<Sample>> m_samples; // all, in or out
    std::vector<Sample*> m_free;
};

} // namespace pt
