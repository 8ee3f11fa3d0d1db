// CPtDataProperty (named bindings to container members), CPtDataPropertyBag (path-keyed values of
// a clip or transition, checked against its schema) and the XML reader/writer of a bag.
// User-interface thread only.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "data/property.h"
#include "property_info.h"

namespace tavo {

// The binding table embedded in every container (project, groups, tracks, background).
class CPtDataProperty {
public:
    explicit CPtDataProperty(uint32_t kind) : m_kind(kind) {}
    CPtDataProperty(const CPtDataProperty&) = delete;
    CPtDataProperty& operator=(const CPtDataProperty&) = delete;

    uint32_t kind() const { return m_kind; }

    void Bind(int32_t type, const std::u16string& name, void* address);
    void Unbind(int32_t type, const std::u16string& name, void* address);
    void ClearBindings();

    HRESULT GetInt64(const char16_t* name, int64_t* v) { return get(m_int64, name, v); }
    HRESULT GetDouble(const char16_t* name, double* v) { return get(m_double, name, v); }
    HRESULT GetULong(const char16_t* name, uint32_t* v) { return get(m_ulong, name, v); }
    HRESULT GetLong(const char16_t* name, int32_t* v) { return get(m_long, name, v); }
    HRESULT GetString(const char16_t* name, const char16_t** v);
    HRESULT SetInt64(const char16_t* name, int64_t v);
    HRESULT SetDouble(const char16_t* name, double v);
    HRESULT SetULong(const char16_t* name, uint32_t v);
    HRESULT SetLong(const char16_t* name, int32_t v);
    HRESULT SetString(const char16_t* name, const char16_t* v);
    HRESULT AddObserver(IPtDataPropertyNotify* o);
    HRESULT RemoveObserver(IPtDataPropertyNotify* o);

private:
    template <class T>
    using Map = std::map<std::u16string, T*, std::less<>>;
    template <class T, class U>
    static HRESULT get(const Map<T>& m, const char16_t* name, U* v) {
        if (!name || !v)
            return E_POINTER;
        auto it = m.find(std::u16string_view(name));
        if (it == m.end())
            return E_FAIL;
        *v = *it->second;
        return S_OK;
    }
    template <class T>
    T* find(Map<T>& m, const char16_t* name) {
        auto it = m.find(std::u16string_view(name));
        return it == m.end() ? nullptr : it->second;
    }
    template <class F>
    void notify(F&& f) noexcept {
        try {
            const auto copy = m_observers; // an observer may remove itself while being called
            for (IPtDataPropertyNotify* o : copy)
                f(o);
        } catch (...) {
            // Out of memory for the copy: the value is set; observers miss this one change.
        }
    }

    uint32_t m_kind;
    Map<std::u16string> m_string;
    Map<int32_t> m_long;
    Map<uint32_t> m_ulong;
    Map<int64_t> m_int64;
    Map<double> m_double;
    std::vector<IPtDataPropertyNotify*> m_observers;
};

// Implements the 13 IPtDataProperty slots of a container interface over an embedded table.
template <class I>
class CPtDataPropertyImpl : public I {
public:
    uint32_t GetKind() override { return m_props.kind(); }
    HRESULT GetInt64(const char16_t* n, int64_t* v) override { return m_props.GetInt64(n, v); }
    HRESULT GetDouble(const char16_t* n, double* v) override { return m_props.GetDouble(n, v); }
    HRESULT GetULong(const char16_t* n, uint32_t* v) override { return m_props.GetULong(n, v); }
    HRESULT GetLong(const char16_t* n, int32_t* v) override { return m_props.GetLong(n, v); }
    HRESULT GetString(const char16_t* n, const char16_t** v) override { return m_props.GetString(n, v); }
    HRESULT SetInt64(const char16_t* n, int64_t v) override { return m_props.SetInt64(n, v); }
    HRESULT SetDouble(const char16_t* n, double v) override { return m_props.SetDouble(n, v); }
    HRESULT SetULong(const char16_t* n, uint32_t v) override { return m_props.SetULong(n, v); }
    HRESULT SetLong(const char16_t* n, int32_t v) override { return m_props.SetLong(n, v); }
    HRESULT SetString(const char16_t* n, const char16_t* v) override { return m_props.SetString(n, v); }
    HRESULT AddObserver(IPtDataPropertyNotify* o) override { return m_props.AddObserver(o); }
    HRESULT RemoveObserver(IPtDataPropertyNotify* o) override { return m_props.RemoveObserver(o); }

    virtual ~CPtDataPropertyImpl() = default;

protected:
    explicit CPtDataPropertyImpl(uint32_t kind) : m_props(kind) {}
    CPtDataProperty m_props;
};

class CPtDataPropertyBag : public IPtDataPropertyBag {
public:
    CPtDataPropertyBag() = default;
    CPtDataPropertyBag(const CPtDataPropertyBag&) = delete;
    CPtDataPropertyBag& operator=(const CPtDataPropertyBag&) = delete;

    HRESULT GetDouble(const char16_t* path, double* value) override;
    HRESULT GetInt64(const char16_t* path, int64_t* value) override;
    HRESULT GetULong(const char16_t* path, uint32_t* value) override;
    HRESULT GetLong(const char16_t* path, int32_t* value) override;
    HRESULT GetString(const char16_t* path, const char16_t** value) override;
    HRESULT SetDouble(const char16_t* path, double value) override;
    HRESULT SetInt64(const char16_t* path, int64_t value) override;
    HRESULT SetULong(const char16_t* path, uint32_t value) override;
    HRESULT SetLong(const char16_t* path, int32_t value) override;
    HRESULT SetString(const char16_t* path, const char16_t* value) override;
    HRESULT RaisePathEventA(const char16_t* path) override;
    HRESULT RaisePathEventB(const char16_t* path) override;
    HRESULT AddObserver(IPtDataPropertyEventNotify* observer) override;
    HRESULT RemoveObserver(IPtDataPropertyEventNotify* observer) override;
    const char16_t* GetStringValue(const char16_t* path, HRESULT* result) override;
    int32_t GetLongValue(const char16_t* path, HRESULT* result) override;
    uint32_t GetULongValue(const char16_t* path, HRESULT* result) override;
    int64_t GetInt64Value(const char16_t* path, HRESULT* result) override;
    double GetDoubleValue(const char16_t* path, HRESULT* result) override;
    HRESULT PutString(const char16_t* path, const char16_t* value) override { return SetString(path, value); }
    HRESULT PutLong(const char16_t* path, int32_t value) override { return SetLong(path, value); }
    HRESULT PutULong(const char16_t* path, uint32_t value) override { return SetULong(path, value); }
    HRESULT PutInt64(const char16_t* path, int64_t value) override { return SetInt64(path, value); }
    HRESULT PutDouble(const char16_t* path, double value) override { return SetDouble(path, value); }

    virtual ~CPtDataPropertyBag() = default;

    // Library-internal operations.
    void Populate(CPtDPropertyInfoGroup* schema);
    void SetLoading(bool on) {
        m_loading = on;
        m_accessCheck = !on;
    }
    void SetAccessCheck(bool on) { m_accessCheck = on; }
    // Copies every value of other whose path and type are keys here too.
    void CopyValuesFrom(const CPtDataPropertyBag& other);
    void ClearAll();
    CPtDPropertyInfoGroup* schema() const { return m_schema; }

    // Direct access that neither checks rights nor tells observers (computed times, creation
    // values). Reads of a missing key give the zero value; writes to a missing key do nothing.
    int64_t int64At(const std::u16string& path) const { return valueAt(m_int64, path, kTavoTypeInt64); }
    uint32_t ulongAt(const std::u16string& path) const { return valueAt(m_ulong, path, kTavoTypeULong); }
    int32_t longAt(const std::u16string& path) const { return valueAt(m_long, path, kTavoTypeLong); }
    double doubleAt(const std::u16string& path) const { return valueAt(m_double, path, kTavoTypeDouble); }
    std::u16string stringAt(const std::u16string& path) const { return valueAt(m_string, path, kTavoTypeString); }
    void putInt64(const std::u16string& path, int64_t v) { putAt(m_int64, path, kTavoTypeInt64, v); }
    void putULong(const std::u16string& path, uint32_t v) { putAt(m_ulong, path, kTavoTypeULong, v); }
    void putLong(const std::u16string& path, int32_t v) { putAt(m_long, path, kTavoTypeLong, v); }
    void putDouble(const std::u16string& path, double v) { putAt(m_double, path, kTavoTypeDouble, v); }
    void putString(const std::u16string& path, std::u16string v) { putAt(m_string, path, kTavoTypeString, std::move(v)); }

    // XML form of the bag (CPtDPropertyBagAdapter).
    void WriteBag(pugi::xml_node parent);
    // Reads the bag's elements; a number that cannot be read whole keeps the current value and is
    // named in readProblem() (the first one: "<Duration> '5e400' is not a number it can hold").
    void ReadBag(pugi::xml_node parent);
    const std::string& readProblem() const { return m_readProblem; }

private:
    friend struct BagAccess;
    HRESULT Check(const char16_t* path, int32_t need, int32_t type, int32_t* slot);
    template <class T>
    T valueAt(const std::vector<T>& values, const std::u16string& path, int32_t type) const {
        if (!m_layout)
            return T{};
        const SchemaLayout::PathInfo* info = m_layout->find(path);
        if (!info || info->slots[type] < 0)
            return T{};
        return values[info->slots[type]];
    }
    template <class T, class V>
    void putAt(std::vector<T>& values, const std::u16string& path, int32_t type, V&& v) {
        if (!m_layout)
            return;
        const SchemaLayout::PathInfo* info = m_layout->find(path);
        if (info && info->slots[type] >= 0)
            values[info->slots[type]] = std::forward<V>(v);
    }
    template <class T, class Changing, class Changed>
    HRESULT set(std::vector<T>& values, int32_t type, const char16_t* path, const T& value, Changing&& changing,
                Changed&& changed);
    template <class T, class U>
    HRESULT get(const std::vector<T>& values, int32_t type, const char16_t* path, U* out);
    void writeGroup(pugi::xml_node parent, CPtDPropertyInfoGroup& group);
    void readGroup(pugi::xml_node parent, CPtDPropertyInfoGroup& group);
    void noteBadNumber(const std::string& element, std::string_view text);

    CPtDPropertyInfoGroup* m_schema = nullptr;
    const SchemaLayout* m_layout = nullptr;
    bool m_accessCheck = true;
    bool m_loading = false;
    std::string m_readProblem;
    std::vector<std::u16string> m_string;
    std::vector<int32_t> m_long;
    std::vector<uint32_t> m_ulong;
    std::vector<int64_t> m_int64;
    std::vector<double> m_double;
    std::vector<IPtDataPropertyEventNotify*> m_observers;
};

} // namespace tavo
