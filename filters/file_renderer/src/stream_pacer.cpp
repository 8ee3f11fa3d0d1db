#include "stream_pacer.h"

namespace pt::render {

namespace {
constexpr int idx(Input i) { return static_cast<int>(i); }
constexpr Input other(Input i) { return i == Input::Video ? Input::Audio : Input::Video; }
} // namespace

void StreamPacer::beginRun(bool videoConnected, bool audioConnected) {
    std::lock_guard lock(m_mutex);
    m_lastEnd[0] = m_lastEnd[1] = 0;
    m_ended[idx(Input::Video)] = !videoConnected;
    m_ended[idx(Input::Audio)] = !audioConnected;
    m_flushing[0] = m_flushing[1] = false;
    m_completed = false;
    m_failure = S_OK;
    m_failureText.clear();
    m_wake.notify_all();
}

bool StreamPacer::setState(RunState state) {
    std::lock_guard lock(m_mutex);
    m_state = state;
    m_wake.notify_all();
    return state == RunState::Running && completionDueLocked();
}

RunState StreamPacer::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void StreamPacer::beginFlush(Input input) {
    std::lock_guard lock(m_mutex);
    m_flushing[idx(input)] = true;
    m_wake.notify_all();
}

void StreamPacer::endFlush(Input input) {
    std::lock_guard lock(m_mutex);
    m_flushing[idx(input)] = false;
}

bool StreamPacer::releasedLocked(Input input) const {
    return m_state == RunState::Stopped || m_flushing[idx(input)];
}

bool StreamPacer::mayWriteLocked(Input input, int64_t start) const {
    const Input o = other(input);
    if (m_ended[idx(o)]) return true;
    const int64_t lead = input == Input::Audio ? kAudioLead : 0;
    return start <= m_lastEnd[idx(o)] + lead;
}

bool StreamPacer::mayWrite(Input input, int64_t start) const {
    std::lock_guard lock(m_mutex);
    return mayWriteLocked(input, start);
}

bool StreamPacer::waitTurn(Input input, int64_t start) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return releasedLocked(input) || mayWriteLocked(input, start); });
    return !releasedLocked(input);
}

void StreamPacer::written(Input input, int64_t stop) {
    std::lock_guard lock(m_mutex);
    m_lastEnd[idx(input)] = stop;
    m_wake.notify_all();
}

bool StreamPacer::completionDueLocked() {
    if (m_completed || !m_ended[0] || !m_ended[1]) return false;
    m_completed = true;
    return true;
}

bool StreamPacer::endOfStream(Input input) {
    std::lock_guard lock(m_mutex);
    if (m_state == RunState::Stopped) return false;
    m_ended[idx(input)] = true;
    m_wake.notify_all();
    return m_state == RunState::Running && completionDueLocked();
}

bool StreamPacer::ended(Input input) const {
    std::lock_guard lock(m_mutex);
    return m_ended[idx(input)];
}

bool StreamPacer::completed() const {
    std::lock_guard lock(m_mutex);
    return m_completed;
}

bool StreamPacer::recordFailure(HRESULT hr, std::string why) {
    std::lock_guard lock(m_mutex);
    if (FAILED(m_failure)) return false;
    m_failure = FAILED(hr) ? hr : E_FAIL;
    m_failureText = std::move(why);
    return true;
}

HRESULT StreamPacer::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

std::string StreamPacer::failureText() const {
    std::lock_guard lock(m_mutex);
    return m_failureText;
}

} // namespace pt::render
