// Property monitors: while a clip or transition is selected, the project control keeps one monitor
// attached to its property bag as an observer. Before a value is stored the monitor may refuse it
// (ranges, partner limits, the object's own timing checks); after it was stored the monitor repairs
// the object's timing when a timing value changed and tells the views through the control's
// Notify (SyncTimeChanged for timing values, SyncPropertyChanged for the rest).
//
// Each monitor's rules are data (one table per monitor kind in prop_monitors.cpp). The monitor
// borrows the object, its bag and the control; the control owns the monitor and destroys it when
// the selection goes away (the destructor detaches). Threads: the user-interface thread only.
#pragma once

#include "data/project.h"

#include <cstdint>
#include <memory>

class IPictavoCtrl;

namespace tavoui {
struct MonitorRules;
}

// The base: accepts everything and reacts to nothing; derived monitors bring their rules.
class CPtXClipPropMon : public IPtDataPropertyEventNotify {
public:
    HRESULT OnPathEventA(const char16_t* path) override;
    HRESULT OnPathEventB(const char16_t* path) override;
    HRESULT OnStringChanging(const char16_t* path, const char16_t* value) override;
    HRESULT OnLongChanging(const char16_t* path, int32_t value) override;
    HRESULT OnULongChanging(const char16_t* path, uint32_t value) override;
    HRESULT OnInt64Changing(const char16_t* path, int64_t value) override;
    HRESULT OnDoubleChanging(const char16_t* path, double value) override;
    HRESULT OnStringChanged(const char16_t* path, const char16_t* value) override;
    HRESULT OnLongChanged(const char16_t* path, int32_t value) override;
    HRESULT OnULongChanged(const char16_t* path, uint32_t value) override;
    HRESULT OnInt64Changed(const char16_t* path, int64_t value) override;
    HRESULT OnDoubleChanged(const char16_t* path, double value) override;
    virtual ~CPtXClipPropMon();
    virtual HRESULT AcceptChange(const char16_t* path);
    virtual HRESULT OnPropertyChanged(const char16_t* path);

    // Detaches first; keeps object, class and bag for the classes of clips and transitions
    // (E_FAIL for others); the bag's AddObserver result. E_POINTER for a null object.
    HRESULT AttachObject(uint32_t classCode, void* object);
    // S_FALSE when nothing is attached; else the bag's RemoveObserver result (forgotten on success).
    HRESULT DetachObject();

    void* object() const { return m_object; }
    uint32_t classCode() const { return m_class; }
    IPtDataPropertyBag* bag() const { return m_bag; }

protected:
    CPtXClipPropMon() = default;

private:
    void* m_object = nullptr;
    uint32_t m_class = 0;
    IPtDataPropertyBag* m_bag = nullptr;
};

// A monitor with a table of checks and timing paths, reporting to a project control.
class CPtRuledPropMon : public CPtXClipPropMon {
public:
    HRESULT OnLongChanging(const char16_t* path, int32_t value) override;
    HRESULT OnULongChanging(const char16_t* path, uint32_t value) override;
    HRESULT OnInt64Changing(const char16_t* path, int64_t value) override;
    HRESULT OnDoubleChanging(const char16_t* path, double value) override;
    HRESULT OnPropertyChanged(const char16_t* path) override;

protected:
    CPtRuledPropMon(IPictavoCtrl* ctrl, const tavoui::MonitorRules& rules) : m_ctrl(ctrl), m_rules(rules) {}

private:
    // An edit request of the control is writing its checked batch.
    bool inBatch() const;

    IPictavoCtrl* m_ctrl;
    const tavoui::MonitorRules& m_rules;
};

class CPtVClipPropMon final : public CPtRuledPropMon {
public:
    explicit CPtVClipPropMon(IPictavoCtrl* ctrl);
};
class CPtPClipPropMon final : public CPtRuledPropMon {
public:
    explicit CPtPClipPropMon(IPictavoCtrl* ctrl);
};
class CPtTClipPropMon final : public CPtRuledPropMon {
public:
    explicit CPtTClipPropMon(IPictavoCtrl* ctrl);
};
class CPtAClipPropMon final : public CPtRuledPropMon {
public:
    explicit CPtAClipPropMon(IPictavoCtrl* ctrl);
};
class CPtVTransPropMon final : public CPtRuledPropMon {
public:
    explicit CPtVTransPropMon(IPictavoCtrl* ctrl);
};

namespace tavoui {
// The property bag of a clip or transition of the given class code; null for other classes.
IPtDataPropertyBag* BagOf(uint32_t classCode, void* object);
// The monitor for a selected object: by class code (and a video clip's media kind), attached; null
// for classes without a monitor or when attaching fails.
std::unique_ptr<CPtXClipPropMon> MakePropertyMonitor(IPictavoCtrl* ctrl, uint32_t classCode, void* object);
// The range the monitor of that object kind accepts for a path (both ends included); false when the
// monitor checks no range for it.
bool PropertyRange(uint32_t classCode, uint32_t mediaKind, const char16_t* path, double* min, double* max);
} // namespace tavoui
