#include "graph/sample.h"

#include <cstdlib>

namespace pt {

namespace {
constexpr int32_t kMinAlign = 64;

int32_t roundUp(int32_t value, int32_t align) { return (value + align - 1) / align * align; }
} // namespace

uint32_t Sample::Release() {
    const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        m_owner->returnSample(this);
    return left;
}

HRESULT Sample::setActualDataLength(int32_t length) {
    if (length < 0 || length > m_size)
        return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

HRESULT Sample::getTime(RefTime* start, RefTime* stop) const {
    if (!m_hasTime)
        return PT_E_SAMPLE_TIME_NOT_SET;
    if (start)
        *start = m_start;
    if (stop)
        *stop = m_stop;
    return S_OK;
}

void Sample::setTime(RefTime start, RefTime stop) {
    m_start = start;
    m_stop = stop;
    m_hasTime = true;
}

void Sample::reset() {
    m_length = 0;
    m_hasTime = false;
    m_syncPoint = false;
    m_discontinuity = false;
    m_preroll = false;
}

ComPtr<Allocator> Allocator::create() { return ComPtr<Allocator>::adopt(new Allocator()); }

Allocator::~Allocator() = default;

uint32_t Allocator::Release() {
    const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Allocator::setProperties(const AllocatorProperties& request, AllocatorProperties* actual) {
    if (!actual)
        return E_POINTER;
    if (request.buffers <= 0 || request.bufferSize <= 0 || request.align < 0 || request.prefix < 0)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    if (m_committed || static_cast<int32_t>(m_free.size()) != static_cast<int32_t>(m_samples.size()))
        return PT_E_BUFFERS_OUTSTANDING;
    AllocatorProperties granted = request;
    if (m_limitBuffers > 0 && granted.buffers > m_limitBuffers)
        granted.buffers = m_limitBuffers;
    if (m_limitSize > 0 && granted.bufferSize > m_limitSize)
        granted.bufferSize = m_limitSize;
    if (granted.align < 1)
        granted.align = 1;
    if (!m_propsSet || granted.buffers != m_props.buffers || granted.bufferSize != m_props.bufferSize ||
        granted.prefix != m_props.prefix || granted.align != m_props.align) {
        // The memory is made again on the next commit.
        m_free.clear();
        m_samples.clear();
        m_memory.reset();
    }
    m_props = granted;
    m_propsSet = true;
    *actual = granted;
    return S_OK;
}

HRESULT Allocator::getProperties(AllocatorProperties* out) const {
    if (!out)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *out = m_props;
    return S_OK;
}

void Allocator::setGrantLimit(int32_t maxBuffers, int32_t maxBufferSize) {
    std::lock_guard lock(m_mutex);
    m_limitBuffers = maxBuffers;
    m_limitSize = maxBufferSize;
}

HRESULT Allocator::commit() {
    std::lock_guard lock(m_mutex);
    if (!m_propsSet)
        return PT_E_SIZE_NOT_SET;
    if (m_committed)
        return S_OK;
    if (!m_memory) {
        const int32_t align = std::max(kMinAlign, m_props.align);
        const int64_t stride = roundUp(m_props.prefix + m_props.bufferSize, align);
        const int64_t total = stride * m_props.buffers;
        void* memory = std::aligned_alloc(static_cast<size_t>(align), static_cast<size_t>(total));
        if (!memory)
            return E_OUTOFMEMORY;
        m_memory = std::unique_ptr<uint8_t, void (*)(void*)>(static_cast<uint8_t*>(memory), &std::free);
        m_samples.clear();
        m_free.clear();
        for (int32_t i = 0; i < m_props.buffers; ++i) {
            uint8_t* data = m_memory.get() + stride * i + m_props.prefix;
            m_samples.push_back(std::unique_ptr<Sample>(new Sample(this, data, m_props.bufferSize)));
            m_free.push_back(m_samples.back().get());
        }
    }
    m_committed = true;
    return S_OK;
}

HRESULT Allocator::decommit() {
    {
        std::lock_guard lock(m_mutex);
        m_committed = false;
    }
    m_freed.notify_all();
    return S_OK;
}

bool Allocator::isCommitted() const {
    std::lock_guard lock(m_mutex);
    return m_committed;
}

HRESULT Allocator::getBuffer(ComPtr<Sample>& out, bool wait) {
    out = nullptr;
    std::unique_lock lock(m_mutex);
    const uint64_t generation = m_abortGeneration;
    for (;;) {
        if (!m_committed)
            return PT_E_NOT_COMMITTED;
        if (m_abortGeneration != generation)
            return E_ABORT;
        if (!m_free.empty())
            break;
        if (!wait)
            return S_FALSE;
        ++m_waiting;
        m_freed.wait(lock);
        --m_waiting;
    }
    Sample* sample = m_free.back();
    m_free.pop_back();
    sample->reset();
    sample->m_refs.store(1, std::memory_order_relaxed);
    AddRef(); // each sample out keeps its allocator
    lock.unlock();
    out = ComPtr<Sample>::adopt(sample);
    return S_OK;
}

void Allocator::abortWaits() {
    {
        std::lock_guard lock(m_mutex);
        ++m_abortGeneration;
    }
    m_freed.notify_all();
}

int32_t Allocator::waitingCount() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int32_t Allocator::freeCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_free.size());
}

void Allocator::returnSample(Sample* sample) {
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(sample);
    }
    m_freed.notify_one();
    Release();
}

} // namespace pt
