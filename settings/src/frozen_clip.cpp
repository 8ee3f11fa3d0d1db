/*
 * Wraps clip settings snapshots in read-only clip objects and keeps those snapshots current. A
 * SettingsCell holds the latest snapshot under a mutex and keeps a small ring of replaced ones.
 * The frozen video, text and audio clips answer index, media kind and every property read from
 * whatever snapshot the cell holds at call time, and refuse every write. cellOf either reuses the
 * cell behind a frozen clip or reads a live clip into a new cell. A ClipFollower observes a live
 * clip's property bag and, on any change, rereads the whole clip and publishes the result, so
 * frozen clips sharing that cell see new values on their next call.
 */
#include "settings/frozen_clip.h"

namespace pt::settings {

// ---- cell ----

SettingsCell::SettingsCell(SettingsPtr first) : m_current(std::move(first)) {}

// The lock makes this read of m_current consistent with the swap in publish, so a reader never
// sees a half-replaced pointer.
SettingsPtr SettingsCell::current() const {
    std::lock_guard lock(m_lock);
    return m_current;
}

void SettingsCell::publish(SettingsPtr next) {
    // A null snapshot is ignored, so once the cell has held a snapshot it never goes back to
    // empty.
    if (!next)
        return;
    {
        std::lock_guard lock(m_lock);
        // The replaced snapshot is retired into a ring of kRetained slots, which keeps older
        // snapshots alive for readers still holding text obtained through GetString. The vector
        // grows until it holds kRetained entries. By then m_nextRetired has wrapped to 0, so the
        // first kRetained replacements fill slots 0 to kRetained-1 and the next one overwrites
        // slot 0, the oldest.
        if (m_current) {
            if (m_retired.size() < kRetained)
                m_retired.push_back(std::move(m_current));
            else
                m_retired[m_nextRetired] = std::move(m_current);
            m_nextRetired = (m_nextRetired + 1) % kRetained;
        }
        m_current = std::move(next);
    }
    // The version is bumped only when a snapshot was installed, after the lock is released; a null
    // publish leaves it unchanged.
    m_version.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

// The bag of a frozen clip: answers from the cell's current snapshot, refuses every write. Texts
// point into a snapshot, which the cell keeps as long as itself.
class FrozenBag final : public IPtDataPropertyBag {
public:
    // The cell is held by reference; FrozenBase owns both the cell pointer and this bag, so the
    // cell lives at least as long as the bag.
    explicit FrozenBag(SettingsCell& cell) : m_cell(cell) {}

    HRESULT GetDouble(const char16_t* path, double* value) override {
        if (!value)
            return E_POINTER;
        // Each read fetches the cell's current snapshot afresh, so a value published between two
        // calls shows up on the second.
        return m_cell.current()->get(path, kTavoTypeDouble, nullptr, value, nullptr);
    }
    HRESULT GetInt64(const char16_t* path, int64_t* value) override {
        // All three integer getters go through integer(), which reads every integer kind through
        // one int64_t slot and narrows it to the caller's width.
        return integer(path, kTavoTypeInt64, value);
    }
    HRESULT GetULong(const char16_t* path, uint32_t* value) override {
        return integer(path, kTavoTypeULong, value);
    }
    HRESULT GetLong(const char16_t* path, int32_t* value) override {
        return integer(path, kTavoTypeLong, value);
    }
    HRESULT GetString(const char16_t* path, const char16_t** value) override {
        if (!value)
            return E_POINTER;
        return m_cell.current()->get(path, kTavoTypeString, nullptr, nullptr, value);
    }
    HRESULT SetDouble(const char16_t* path, double) override { return refuse(path); }
    HRESULT SetInt64(const char16_t* path, int64_t) override { return refuse(path); }
    HRESULT SetULong(const char16_t* path, uint32_t) override { return refuse(path); }
    HRESULT SetLong(const char16_t* path, int32_t) override { return refuse(path); }
    HRESULT SetString(const char16_t* path, const char16_t* value) override {
        // A null value is reported as E_POINTER before the path is checked, so even an unknown
        // path gets E_POINTER here.
        return value ? refuse(path) : E_POINTER;
    }
    // Raising an event only validates the path; no observer is stored, so none is ever notified.
    HRESULT RaisePathEventA(const char16_t* path) override { return known(path); }
    HRESULT RaisePathEventB(const char16_t* path) override { return known(path); }
    // Nothing ever changes here, so there is nothing to observe.
    HRESULT AddObserver(IPtDataPropertyEventNotify* observer) override { return observer ? S_OK : E_POINTER; }
    HRESULT RemoveObserver(IPtDataPropertyEventNotify* observer) override {
        // S_FALSE because AddObserver never stored anything to remove.
        return observer ? S_FALSE : E_POINTER;
    }
    const char16_t* GetStringValue(const char16_t* path, HRESULT* result) override {
        const char16_t* v = nullptr;
        const HRESULT hr = GetString(path, &v);
        if (result)
            *result = hr;
        // Null is returned on any failure, even if v was written, and the HRESULT reaches the
        // caller only when result is non-null.
        return SUCCEEDED(hr) ? v : nullptr;
    }
    int32_t GetLongValue(const char16_t* path, HRESULT* result) override {
        return value<int32_t>(path, result);
    }
    uint32_t GetULongValue(const char16_t* path, HRESULT* result) override {
        return value<uint32_t>(path, result);
    }
    int64_t GetInt64Value(const char16_t* path, HRESULT* result) override {
        return value<int64_t>(path, result);
    }
    double GetDoubleValue(const char16_t* path, HRESULT* result) override {
        // v starts at 0 and is returned as it stands whatever GetDouble reports; the HRESULT is
        // the only sign of failure.
        double v = 0;
        const HRESULT hr = GetDouble(path, &v);
        if (result)
            *result = hr;
        return v;
    }
    // Routed through SetString, so a null value still yields E_POINTER before the path check.
    HRESULT PutString(const char16_t* path, const char16_t* value) override { return SetString(path, value); }
    HRESULT PutLong(const char16_t* path, int32_t) override { return refuse(path); }
    HRESULT PutULong(const char16_t* path, uint32_t) override { return refuse(path); }
    HRESULT PutInt64(const char16_t* path, int64_t) override { return refuse(path); }
    HRESULT PutDouble(const char16_t* path, double) override { return refuse(path); }

private:
    // *value is written only on success, so a failed read leaves the caller's variable untouched.
    // The int64_t read is narrowed to T with static_cast.
    template <class T> HRESULT integer(const char16_t* path, TavoValueType type, T* value) {
        if (!value)
            return E_POINTER;
        int64_t v = 0;
        const HRESULT hr = m_cell.current()->get(path, type, &v, nullptr, nullptr);
        if (SUCCEEDED(hr))
            *value = static_cast<T>(v);
        return hr;
    }
    template <class T> T value(const char16_t* path, HRESULT* result) {
        // Starts at T{}, so a failed read returns 0.
        T v{};
        // The type tag is derived from T: int64_t asks for Int64, uint32_t for ULong and any other
        // T for Long, matching the three value getters.
        const HRESULT hr = integer(path,
                                   std::is_same_v<T, int64_t>    ? kTavoTypeInt64
                                   : std::is_same_v<T, uint32_t> ? kTavoTypeULong
                                                                 : kTavoTypeLong,
                                   &v);
        if (result)
            *result = hr;
        return v;
    }
    HRESULT known(const char16_t* path) {
        // Null is rejected first because keyOf builds a string view from path.
        if (!path)
            return E_POINTER;
        const Key key = keyOf(path);
        // A path counts as known only if it maps to a table key and hasKey accepts that key for
        // the current snapshot's kind. Any other path gives E_INVALIDARG.
        return key != Key::Count && hasKey(m_cell.current()->kind(), key) ? S_OK : E_INVALIDARG;
    }
    // A write into a snapshot: an unknown path as the live bag says it, anything else refused.
    HRESULT refuse(const char16_t* path) {
        const HRESULT hr = known(path);
        // E_POINTER and E_INVALIDARG from known pass through; only a known path reaches
        // E_ACCESSDENIED.
        return FAILED(hr) ? hr : E_ACCESSDENIED;
    }

    SettingsCell& m_cell;
};

// The parts every frozen clip shares: the cell and the bag over it.
class FrozenBase {
public:
    // m_bag is built from *m_cell, which works only because m_cell is declared before m_bag and so
    // is initialised first. The cell must not be null, which the freeze functions check before
    // constructing.
    explicit FrozenBase(CellPtr cell) : m_cell(std::move(cell)), m_bag(*m_cell) {}
    const CellPtr& cell() const { return m_cell; }

protected:
    // A link the frozen clip does not have (it belongs to no track): S_FALSE with null.
    template <class T> static HRESULT none(T** out) {
        // A null out pointer gets E_POINTER; otherwise the link is cleared so the caller never
        // sees a stale value.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }

    CellPtr m_cell;
    FrozenBag m_bag;
};

// Reads go to the cell's current snapshot. Track, neighbour and transition links are absent, every
// Check method fails with E_FAIL, and Normalize reports S_FALSE without changing anything.
class FrozenVideoClip final : public ITavoVideoClip, public FrozenBase {
public:
    using FrozenBase::FrozenBase;
    virtual ~FrozenVideoClip() = default;
    uint32_t GetType() override { return kTavoKindVideoClip; }
    // Index and media kind come from the current snapshot, so they follow publishes into the
    // shared cell.
    int32_t GetIndex() override { return m_cell->current()->index(); }
    uint32_t GetMediaKind() override { return m_cell->current()->mediaKind(); }
    // No property info group is offered; callers get null.
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return nullptr; }
    IPtDataPropertyBag* GetPropertyBag() override { return &m_bag; }
    HRESULT GetTrack(ITavoVideoTrack** track) override { return none(track); }
    HRESULT GetPrevClip(ITavoVideoClip** clip) override { return none(clip); }
    HRESULT GetNextClip(ITavoVideoClip** clip) override { return none(clip); }
    HRESULT GetPrevTransition(ITavoVideoTrans** transition) override { return none(transition); }
    HRESULT GetNextTransition(ITavoVideoTrans** transition) override { return none(transition); }
    HRESULT CheckTrimStart(int64_t) override { return E_FAIL; }
    HRESULT CheckTrimEnd(int64_t) override { return E_FAIL; }
    HRESULT CheckPictureDuration(int64_t) override { return E_FAIL; }
    HRESULT CheckTimeInside(int64_t) override { return E_FAIL; }
    HRESULT Normalize(bool) override { return S_FALSE; }
};

// Same read-only scheme as the video clip, with the text clip's render checks all failing.
class FrozenTextClip final : public ITavoTextClip, public FrozenBase {
public:
    using FrozenBase::FrozenBase;
    virtual ~FrozenTextClip() = default;
    uint32_t GetType() override { return kTavoKindTextClip; }
    int32_t GetIndex() override { return m_cell->current()->index(); }
    uint32_t GetMediaKind() override { return m_cell->current()->mediaKind(); }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return nullptr; }
    IPtDataPropertyBag* GetPropertyBag() override { return &m_bag; }
    HRESULT GetTrack(ITavoTextTrack** track) override { return none(track); }
    HRESULT GetPrevClip(ITavoTextClip** clip) override { return none(clip); }
    HRESULT GetNextClip(ITavoTextClip** clip) override { return none(clip); }
    HRESULT CheckRenderStart(int64_t) override { return E_FAIL; }
    HRESULT CheckRenderDuration(int64_t) override { return E_FAIL; }
    HRESULT CheckTimeInside(int64_t) override { return E_FAIL; }
    HRESULT Normalize(bool) override { return S_FALSE; }
};

// Same read-only scheme as the video clip, with the audio clip's trim and render checks all
// failing.
class FrozenAudioClip final : public ITavoAudioClip, public FrozenBase {
public:
    using FrozenBase::FrozenBase;
    virtual ~FrozenAudioClip() = default;
    uint32_t GetType() override { return kTavoKindAudioClip; }
    int32_t GetIndex() override { return m_cell->current()->index(); }
    uint32_t GetMediaKind() override { return m_cell->current()->mediaKind(); }
    IPtDPropertyInfoGroup* GetPropertyInfo() override { return nullptr; }
    IPtDataPropertyBag* GetPropertyBag() override { return &m_bag; }
    HRESULT GetTrack(ITavoAudioTrack** track) override { return none(track); }
    HRESULT GetPrevClip(ITavoAudioClip** clip) override { return none(clip); }
    HRESULT GetNextClip(ITavoAudioClip** clip) override { return none(clip); }
    HRESULT CheckTrimStart(int64_t) override { return E_FAIL; }
    HRESULT CheckTrimEnd(int64_t) override { return E_FAIL; }
    HRESULT CheckRenderStart(int64_t) override { return E_FAIL; }
    HRESULT CheckTimeInside(int64_t) override { return E_FAIL; }
    HRESULT Normalize(bool) override { return S_FALSE; }
};

template <class Frozen, class Clip, class Read> CellPtr cellOfClip(Clip* clip, Read read) {
    // A null clip gives a null cell.
    if (!clip)
        return nullptr;
    // Frozen clips are made by this library only, so the type check runs where their type lives.
    if (auto* frozen = dynamic_cast<Frozen*>(clip))
        return frozen->cell();
    // Any other clip is read once into a snapshot that seeds a fresh cell; later changes to that
    // clip reach the cell only through a ClipFollower.
    return std::make_shared<SettingsCell>(read(clip));
}

} // namespace

std::shared_ptr<ITavoVideoClip> freezeVideoClip(CellPtr cell) {
    // A null cell yields a null clip, since FrozenBase would dereference it.
    return cell ? std::make_shared<FrozenVideoClip>(std::move(cell)) : nullptr;
}
std::shared_ptr<ITavoTextClip> freezeTextClip(CellPtr cell) {
    return cell ? std::make_shared<FrozenTextClip>(std::move(cell)) : nullptr;
}
std::shared_ptr<ITavoAudioClip> freezeAudioClip(CellPtr cell) {
    return cell ? std::make_shared<FrozenAudioClip>(std::move(cell)) : nullptr;
}

CellPtr cellOf(ITavoVideoClip* clip) {
    // A clip made by freezeVideoClip returns the very cell it was frozen from, so freezing it
    // again shares state rather than copying it.
    return cellOfClip<FrozenVideoClip>(clip, readVideoClip);
}
CellPtr cellOf(ITavoTextClip* clip) {
    return cellOfClip<FrozenTextClip>(clip, readTextClip);
}
CellPtr cellOf(ITavoAudioClip* clip) {
    return cellOfClip<FrozenAudioClip>(clip, readAudioClip);
}

// ---- follower ----

ClipFollower::ClipFollower(IPtDataPropertyBag* bag, CellPtr cell, std::function<SettingsPtr()> read)
    : m_bag(bag), m_cell(std::move(cell)), m_read(std::move(read)) {
    // Registers with the live bag; with a null bag the follower stays idle and refresh does
    // nothing.
    if (m_bag)
        m_bag->AddObserver(this);
}

// The read lambda keeps the raw clip pointer and reads through it on every refresh, so the clip,
// like its bag, has to outlive the follower.
ClipFollower::ClipFollower(ITavoVideoClip* clip, CellPtr cell)
    : ClipFollower(clip ? clip->GetPropertyBag() : nullptr, std::move(cell),
                   [clip] { return readVideoClip(clip); }) {}
ClipFollower::ClipFollower(ITavoTextClip* clip, CellPtr cell)
    : ClipFollower(clip ? clip->GetPropertyBag() : nullptr, std::move(cell),
                   [clip] { return readTextClip(clip); }) {}
ClipFollower::ClipFollower(ITavoAudioClip* clip, CellPtr cell)
    : ClipFollower(clip ? clip->GetPropertyBag() : nullptr, std::move(cell),
                   [clip] { return readAudioClip(clip); }) {}

ClipFollower::~ClipFollower() {
    // Unregisters from the same bag the constructor registered with.
    if (m_bag)
        m_bag->RemoveObserver(this);
}

void ClipFollower::refresh() {
    // Rereads the whole clip rather than patching the changed path. A null snapshot from the read
    // is dropped by publish.
    if (m_bag && m_cell)
        m_cell->publish(m_read());
}

HRESULT ClipFollower::OnStringChanged(const char16_t*, const char16_t*) {
    // Every change callback ignores the path and value and triggers a full refresh, so one
    // property change costs one full read of the clip.
    refresh();
    return S_OK;
}
HRESULT ClipFollower::OnLongChanged(const char16_t*, int32_t) {
    refresh();
    return S_OK;
}
HRESULT ClipFollower::OnULongChanged(const char16_t*, uint32_t) {
    refresh();
    return S_OK;
}
HRESULT ClipFollower::OnInt64Changed(const char16_t*, int64_t) {
    refresh();
    return S_OK;
}
HRESULT ClipFollower::OnDoubleChanged(const char16_t*, double) {
    refresh();
    return S_OK;
}

} // namespace pt::settings
