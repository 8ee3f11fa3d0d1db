#include "graph/renderer.h"

#include <algorithm>

namespace pt {

// The renderer's IMediaSeeking: positions from the rendered samples, the rest passed upstream.
class RendererFilter::Position final : public IMediaSeeking {
public:
    explicit Position(RendererFilter* owner) : m_owner(owner) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == IMediaSeeking::kIid) {
            *out = static_cast<IMediaSeeking*>(this);
            AddRef();
            return S_OK;
        }
        return m_owner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return m_owner->AddRef(); }
    uint32_t Release() override { return m_owner->Release(); }

    HRESULT getCapabilities(uint32_t* caps) override {
        auto up = upstream();
        return up ? up->getCapabilities(caps) : E_NOTIMPL;
    }
    HRESULT setTimeFormat(const GUID& format) override {
        return format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
    }
    HRESULT getDuration(RefTime* duration) override {
        auto up = upstream();
        return up ? up->getDuration(duration) : E_NOTIMPL;
    }
    HRESULT getCurrentPosition(RefTime* current) override {
        if (!current)
            return E_POINTER;
        {
            std::lock_guard lock(m_owner->m_stateMutex);
            if (m_owner->m_lastPosition >= 0) {
                *current = m_owner->m_lastPosition;
                return S_OK;
            }
        }
        auto up = upstream();
        return up ? up->getCurrentPosition(current) : E_NOTIMPL;
    }
    HRESULT getStopPosition(RefTime* stop) override {
        auto up = upstream();
        return up ? up->getStopPosition(stop) : E_NOTIMPL;
    }
    HRESULT setPositions(const RefTime* current, uint32_t currentFlags, const RefTime* stop, uint32_t stopFlags) override {
        auto up = upstream();
        return up ? up->setPositions(current, currentFlags, stop, stopFlags) : E_NOTIMPL;
    }
    HRESULT setRate(double rate) override {
        auto up = upstream();
        return up ? up->setRate(rate) : E_NOTIMPL;
    }
    HRESULT getRate(double* rate) override {
        auto up = upstream();
        return up ? up->getRate(rate) : E_NOTIMPL;
    }

private:
    ComPtr<IMediaSeeking> upstream() {
        IPin* pin = m_owner->upstreamSeekingPin();
        if (!pin)
            return nullptr;
        ComPtr<IPin> peer = pin->connectedTo();
        if (!peer)
            return nullptr;
        if (auto seeking = queryInterface<IMediaSeeking>(peer.get()))
            return seeking;
        return queryInterface<IMediaSeeking>(peer->filter());
    }

    RendererFilter* m_owner;
};

// The renderer's IFrameStep (present when the subclass enabled stepping).
class RendererFilter::Stepper final : public IFrameStep {
public:
    explicit Stepper(RendererFilter* owner) : m_owner(owner) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == IFrameStep::kIid) {
            *out = static_cast<IFrameStep*>(this);
            AddRef();
            return S_OK;
        }
        return m_owner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return m_owner->AddRef(); }
    uint32_t Release() override { return m_owner->Release(); }

    HRESULT canStep(int32_t frames) override {
        if (frames < 1)
            return E_INVALIDARG;
        RendererInputPin* pin = m_owner->inputPin(m_owner->m_stepPin);
        return pin && pin->isConnected() ? S_OK : S_FALSE;
    }
    HRESULT step(int32_t frames) override {
        if (frames < 1)
            return E_INVALIDARG;
        std::lock_guard filterLock(m_owner->m_filterLock);
        if (m_owner->m_state.load() != FilterState::Paused)
            return PT_E_NOT_PAUSED;
        RendererInputPin* pin = m_owner->inputPin(m_owner->m_stepPin);
        if (!pin || !pin->isConnected())
            return PT_E_NOT_CONNECTED;
        {
            std::lock_guard lock(m_owner->m_stateMutex);
            if (!pin->hasEnded()) {
                m_owner->m_stepRemaining = frames;
                m_owner->m_stateCv.notify_all();
                return S_OK;
            }
            m_owner->m_stepRemaining = 0;
        }
        // Nothing left to show: the step ends at once.
        m_owner->reportStepEnd(true);
        return S_FALSE;
    }
    HRESULT cancelStep() override {
        bool cancelled = false;
        {
            std::lock_guard lock(m_owner->m_stateMutex);
            cancelled = m_owner->cancelStepLocked();
        }
        if (!cancelled)
            return S_FALSE;
        m_owner->reportStepEnd(true);
        return S_OK;
    }
    RefTime steppedTime() override {
        std::lock_guard lock(m_owner->m_stateMutex);
        return m_owner->m_steppedTime;
    }

private:
    RendererFilter* m_owner;
};

// ---- RendererInputPin ----

RendererInputPin::RendererInputPin(RendererFilter* filter, std::u16string name)
    : InputPin(filter, std::move(name)), m_renderer(filter) {}

HRESULT RendererInputPin::checkMediaType(const MediaType& type) { return m_renderer->checkMediaType(this, type); }

HRESULT RendererInputPin::getMediaType(int32_t position, MediaType* type) {
    return m_renderer->getMediaType(this, position, type);
}

HRESULT RendererInputPin::receive(Sample* sample) {
    if (!sample)
        return E_POINTER;
    std::lock_guard lock(m_receiveLock);
    HRESULT hr = checkStreaming();
    if (hr != S_OK)
        return hr;
    bool stepped = false;
    hr = m_renderer->waitForRenderTime(this, sample, &stepped);
    if (hr != S_OK)
        return hr;
    hr = m_renderer->renderSample(this, sample);
    if (SUCCEEDED(hr)) {
        m_renderer->registerPosition(this, sample);
        if (stepped && hr == S_OK)
            m_renderer->stepRendered(sample);
    }
    return hr;
}

HRESULT RendererInputPin::endOfStream() {
    std::lock_guard lock(m_receiveLock);
    const HRESULT hr = checkStreaming();
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr; // ignored while flushing or when already ended
    // The renderer's own end-of-stream work (a file renderer finishes its file) runs before the pin
    // counts as ended: completion is reported only once every input's work is done, whichever
    // input's thread gets there last.
    m_renderer->onEndOfStream(this);
    bool stepCancelled = false;
    {
        std::lock_guard stateLock(m_renderer->m_stateMutex);
        m_ended = true;
        if (m_index == m_renderer->m_stepPin)
            stepCancelled = m_renderer->cancelStepLocked(); // no frame is left to step to
    }
    if (stepCancelled)
        m_renderer->reportStepEnd(true);
    m_renderer->checkCompletion();
    return S_OK;
}

HRESULT RendererInputPin::beginFlush() {
    bool stepCancelled = false;
    {
        std::lock_guard stateLock(m_renderer->m_stateMutex);
        m_flushing = true;
        m_renderer->m_completeSent = false;
        if (m_index == m_renderer->m_stepPin) {
            stepCancelled = m_renderer->cancelStepLocked();
            m_renderer->m_steppedTime = -1;
        }
    }
    m_renderer->m_stateCv.notify_all();
    if (stepCancelled)
        m_renderer->reportStepEnd(true);
    m_renderer->onBeginFlush(this);
    return S_OK;
}

HRESULT RendererInputPin::endFlush() {
    m_renderer->onEndFlush(this);
    {
        std::lock_guard stateLock(m_renderer->m_stateMutex);
        m_ended = false;
        m_flushing = false;
        m_prerolled = false;
    }
    return S_OK;
}

HRESULT RendererInputPin::newSegment(RefTime start, RefTime stop, double rate) {
    InputPin::newSegment(start, stop, rate);
    {
        std::lock_guard stateLock(m_renderer->m_stateMutex);
        if (m_renderer->upstreamSeekingPin() == this)
            m_renderer->m_lastPosition = -1;
        if (m_index == m_renderer->m_stepPin)
            m_renderer->m_steppedTime = -1;
    }
    m_renderer->onNewSegment(this, start, stop, rate);
    return S_OK;
}

// ---- RendererFilter ----

RendererFilter::RendererFilter(const CLSID& clsid)
    : BaseFilter(clsid), m_position(std::make_unique<Position>(this)), m_stepper(std::make_unique<Stepper>(this)) {}

RendererFilter::~RendererFilter() = default;

RendererInputPin* RendererFilter::addInputPin(std::u16string name) {
    return addInputPin(std::make_unique<RendererInputPin>(this, std::move(name)));
}

RendererInputPin* RendererFilter::addInputPin(std::unique_ptr<RendererInputPin> pin) {
    pin->m_index = m_inputCount++;
    return addPin(std::move(pin));
}

RendererInputPin* RendererFilter::inputPin(int32_t index) { return static_cast<RendererInputPin*>(basePin(index)); }

HRESULT RendererFilter::getMediaType(RendererInputPin*, int32_t, MediaType*) { return PT_S_NO_MORE_ITEMS; }

HRESULT RendererFilter::stop() {
    std::lock_guard lock(m_filterLock);
    if (m_state == FilterState::Stopped)
        return S_OK;
    bool stepCancelled = false;
    {
        std::lock_guard stateLock(m_stateMutex);
        m_state = FilterState::Stopped;
        m_completeSent = false;
        stepCancelled = cancelStepLocked();
        m_steppedTime = -1;
    }
    m_stateCv.notify_all();
    if (stepCancelled)
        reportStepEnd(true);
    // Wait for receives in progress to leave (they were just released) before the pins go inactive,
    // so a subclass may tear down after stop() without a streaming thread still inside.
    for (int32_t i = 0; i < pinCount(); ++i) {
        std::lock_guard drain(inputPin(i)->receiveLock());
    }
    return deactivatePins();
}

HRESULT RendererFilter::pause() {
    std::lock_guard lock(m_filterLock);
    if (m_state == FilterState::Stopped) {
        const HRESULT hr = activatePins();
        if (FAILED(hr))
            return hr;
    }
    {
        std::lock_guard stateLock(m_stateMutex);
        m_state = FilterState::Paused;
        m_steppedTime = -1;
        for (int32_t i = 0; i < pinCount(); ++i)
            inputPin(i)->m_prerolled = false;
    }
    m_stateCv.notify_all();
    return S_OK;
}

HRESULT RendererFilter::run(RefTime start) {
    std::lock_guard lock(m_filterLock);
    if (m_state == FilterState::Stopped) {
        const HRESULT hr = pause();
        if (FAILED(hr))
            return hr;
    }
    bool stepCancelled = false;
    {
        std::lock_guard stateLock(m_stateMutex);
        m_runStart = start;
        m_state = FilterState::Running;
        stepCancelled = cancelStepLocked();
    }
    m_stateCv.notify_all();
    if (stepCancelled)
        reportStepEnd(true);
    checkCompletion();
    return S_OK;
}

bool RendererFilter::isPausedNow() { return m_state.load() == FilterState::Paused; }

HRESULT RendererFilter::waitForRenderTime(RendererInputPin* pin, Sample* sample, bool* stepped) {
    std::unique_lock lock(m_stateMutex);
    for (;;) {
        const FilterState state = m_state.load();
        if (state == FilterState::Stopped || pin->m_flushing.load())
            return S_FALSE;
        if (state == FilterState::Paused) {
            if (m_prerollWhilePaused && !pin->m_prerolled) {
                pin->m_prerolled = true;
                return S_OK;
            }
            if (m_canStep && pin->m_index == m_stepPin && m_stepRemaining > 0) {
                *stepped = true;
                return S_OK;
            }
            m_stateCv.wait(lock);
            continue;
        }
        ComPtr<IReferenceClock> clk = clock();
        RefTime start = 0, stop = 0;
        if (!clk || FAILED(sample->getTime(&start, &stop)))
            return S_OK;
        const RefTime due = m_runStart.load() + start - m_renderLead.load();
        const RefTime now = clk->getTime();
        if (now >= due)
            return S_OK;
        const double rate = clk->rate() > 0 ? clk->rate() : 1.0;
        const auto realWait = std::chrono::microseconds(static_cast<int64_t>((due - now) / 10 / rate) + 1);
        m_stateCv.wait_for(lock, std::min<std::chrono::microseconds>(realWait, std::chrono::milliseconds(50)));
    }
}

HRESULT RendererFilter::waitUntil(RendererInputPin* pin, const std::function<bool()>& ready,
                                  std::chrono::milliseconds poll) {
    std::unique_lock lock(m_stateMutex);
    for (;;) {
        if (m_state.load() == FilterState::Stopped || (pin && pin->m_flushing.load()))
            return S_FALSE;
        const uint64_t generation = m_wakeGeneration;
        lock.unlock();
        const bool ok = ready();
        lock.lock();
        if (ok)
            return S_OK;
        if (generation != m_wakeGeneration)
            continue;
        m_stateCv.wait_for(lock, poll);
    }
}

void RendererFilter::wakeWaiters() {
    {
        std::lock_guard lock(m_stateMutex);
        ++m_wakeGeneration;
    }
    m_stateCv.notify_all();
}

void RendererFilter::stepRendered(Sample* sample) {
    RefTime start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->getTime(&start, &stop));
    bool done = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_stepRemaining <= 0)
            return; // cancelled meanwhile
        if (timed)
            m_steppedTime = start;
        done = --m_stepRemaining == 0;
    }
    if (done)
        reportStepEnd(false);
}

bool RendererFilter::cancelStepLocked() {
    const bool inProgress = m_stepRemaining > 0;
    m_stepRemaining = 0;
    return inProgress;
}

void RendererFilter::reportStepEnd(bool cancelled) {
    RefTime shown = -1;
    {
        std::lock_guard lock(m_stateMutex);
        shown = m_steppedTime;
    }
    notifyEvent(EC_STEP_COMPLETE, cancelled ? 1 : 0, shown);
}

void RendererFilter::checkCompletion() {
    bool send = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_state.load() == FilterState::Running && !m_completeSent) {
            bool all = true;
            for (int32_t i = 0; i < pinCount() && all; ++i) {
                RendererInputPin* p = inputPin(i);
                if (p->isConnected() && !p->hasEnded())
                    all = false;
            }
            if (all)
                send = m_completeSent = true;
        }
    }
    if (send)
        notifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IFilter*>(this)));
}

IPin* RendererFilter::upstreamSeekingPin() {
    RendererInputPin* chosen = inputPin(m_positionPin);
    if (chosen && chosen->isConnected())
        return chosen;
    for (int32_t i = 0; i < pinCount(); ++i)
        if (inputPin(i)->isConnected())
            return inputPin(i);
    return nullptr;
}

void RendererFilter::registerPosition(RendererInputPin* pin, Sample* sample) {
    RefTime start = 0, stop = 0;
    if (FAILED(sample->getTime(&start, &stop)))
        return;
    std::lock_guard lock(m_stateMutex);
    if (upstreamSeekingPin() == pin)
        m_lastPosition = pin->segmentStart() + stop;
}

HRESULT RendererFilter::queryExtraInterface(const IID& iid, void** out) {
    if (iid == IMediaSeeking::kIid) {
        *out = static_cast<IMediaSeeking*>(m_position.get());
        AddRef();
        return S_OK;
    }
    if (iid == IFrameStep::kIid && m_canStep) {
        *out = static_cast<IFrameStep*>(m_stepper.get());
        AddRef();
        return S_OK;
    }
    return BaseFilter::queryExtraInterface(iid, out);
}

} // namespace pt
