// Frozen clips: what the engine hands the source filters as "SourceData". A frozen clip answers as
// a clip (ITavoVideoClip, ITavoTextClip or ITavoAudioClip) whose property bag gives the values of
// a ClipSettings snapshot and refuses every write; it never touches the project model, so any
// thread may ask it.
//
// A frozen clip's snapshot lives in a SettingsCell. For an export or a project preview the cell
// keeps the one snapshot the builder read. For an edit preview that follows the user's changes
// while it plays, a ClipFollower on the owner thread observes the live clip's bag and publishes a
// new snapshot into the cell after each change; the streaming thread takes the newest snapshot
// at its next frame (SettingsCell::current). Publishing and taking swap a pointer under a short
// lock; no lock is ever held across a frame.
//
// Ownership: frozen clips are shared (std::shared_ptr); whoever hands one to a filter keeps it alive
// while the filter may use the raw pointer (the engine keeps them as long as the graph). Filters
// keep the cell itself (cellOf), which outlives the frozen clip if need be.
#pragma once

#include "component/export.h"
#include "data/project.h"
#include "settings/clip_settings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pt::settings {

// The newest snapshot of one clip. current() and version(): any thread. publish(): the owner's.
class PT_EXPORT SettingsCell {
public:
    explicit SettingsCell(SettingsPtr first);
    SettingsCell(const SettingsCell&) = delete;
    SettingsCell& operator=(const SettingsCell&) = delete;

    SettingsPtr current() const;
    // Counts the snapshots published after the first; a reader that remembers the version it
    // last took knows cheaply (one atomic load) whether there is a newer one.
    uint64_t version() const { return m_version.load(std::memory_order_acquire); }
    // Makes `next` the current snapshot. The last kRetained snapshots before it stay alive, so a
    // text handed out by a frozen bag stays valid for that many further changes (a reader uses it
    // for a moment; the user makes a few changes a second), and memory stays bounded however long
    // an edit preview runs.
    void publish(SettingsPtr next);
    static constexpr size_t kRetained = 256;

private:
    mutable std::mutex m_lock; // guards the pointers only, never held while a snapshot is used
    SettingsPtr m_current;
    std::vector<SettingsPtr> m_retired; // ring of kRetained
    size_t m_nextRetired = 0;
    std::atomic<uint64_t> m_version{0};
};

using CellPtr = std::shared_ptr<SettingsCell>;

// A frozen clip of any of the three clip interfaces. Navigation gives nothing (no track, no
// neighbours), checks answer E_FAIL ("does not apply"), Normalize changes nothing.
PT_EXPORT std::shared_ptr<ITavoVideoClip> freezeVideoClip(CellPtr cell);
PT_EXPORT std::shared_ptr<ITavoTextClip> freezeTextClip(CellPtr cell);
PT_EXPORT std::shared_ptr<ITavoAudioClip> freezeAudioClip(CellPtr cell);

// The cell behind a clip handed as "SourceData": a frozen clip's own cell, or, for any other clip,
// a new cell with the clip's settings read now (on the calling thread, which must then own the
// clip's project). Null for a null clip.
PT_EXPORT CellPtr cellOf(ITavoVideoClip* clip);
PT_EXPORT CellPtr cellOf(ITavoTextClip* clip);
PT_EXPORT CellPtr cellOf(ITavoAudioClip* clip);
// Keeps a cell up to date with a live clip: observes the clip's bag and, after every change, reads
// the clip again and publishes the snapshot. Owner thread only; it must be destroyed before the
// live clip goes away (it removes itself from the bag).
class PT_EXPORT ClipFollower final : private IPtDataPropertyEventNotify {
public:
    ClipFollower(ITavoVideoClip* clip, CellPtr cell);
    ClipFollower(ITavoTextClip* clip, CellPtr cell);
    ClipFollower(ITavoAudioClip* clip, CellPtr cell);
    ~ClipFollower();
    ClipFollower(const ClipFollower&) = delete;
    ClipFollower& operator=(const ClipFollower&) = delete;

    // Reads the clip now and publishes the snapshot (also what every change does).
    void refresh();

private:
    ClipFollower(IPtDataPropertyBag* bag, CellPtr cell, std::function<SettingsPtr()> read);

    HRESULT OnPathEventA(const char16_t*) override { return S_OK; }
    HRESULT OnPathEventB(const char16_t*) override { return S_OK; }
    HRESULT OnStringChanging(const char16_t*, const char16_t*) override { return S_OK; }
    HRESULT OnLongChanging(const char16_t*, int32_t) override { return S_OK; }
    HRESULT OnULongChanging(const char16_t*, uint32_t) override { return S_OK; }
    HRESULT OnInt64Changing(const char16_t*, int64_t) override { return S_OK; }
    HRESULT OnDoubleChanging(const char16_t*, double) override { return S_OK; }
    HRESULT OnStringChanged(const char16_t*, const char16_t*) override;
    HRESULT OnLongChanged(const char16_t*, int32_t) override;
    HRESULT OnULongChanged(const char16_t*, uint32_t) override;
    HRESULT OnInt64Changed(const char16_t*, int64_t) override;
    HRESULT OnDoubleChanged(const char16_t*, double) override;

    IPtDataPropertyBag* m_bag;
    CellPtr m_cell;
    std::function<SettingsPtr()> m_read;
};

} // namespace pt::settings
