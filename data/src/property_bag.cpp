/*
 * Stores named values of five types (string, long, unsigned long, 64-bit integer and double) in
 * two ways. CPtDataProperty maps each name to the address of a field that lives elsewhere,
 * registered with Bind, and tells its observers after every write. CPtDataPropertyBag keeps its
 * own values in one vector per type, laid out by a schema. Populate sizes those vectors, Check
 * turns a path into a slot and checks access, and get/set move the values, letting observers veto
 * a change before it is stored and hear of it afterwards. WriteBag and ReadBag walk the schema
 * tree to write the values as nested XML elements or read them back, with observers silent while
 * reading.
 */
#include "property_bag.h"

#include <cstring>

#include "component/text.h"
#include "guard.h"
#include "xml_helper.h"

namespace tavo {

// ---- CPtDataProperty ----

void CPtDataProperty::Bind(int32_t type, const std::u16string& name, void* address) {
    // Rebinding a name of the same type replaces the earlier address; an unknown type code is
    // ignored without an error.
    switch (type) {
    case kTavoTypeString: m_string[name] = static_cast<std::u16string*>(address); break;
    case kTavoTypeLong: m_long[name] = static_cast<int32_t*>(address); break;
    case kTavoTypeULong: m_ulong[name] = static_cast<uint32_t*>(address); break;
    case kTavoTypeInt64: m_int64[name] = static_cast<int64_t*>(address); break;
    case kTavoTypeDouble: m_double[name] = static_cast<double*>(address); break;
    default: break;
    }
}

void CPtDataProperty::Unbind(int32_t type, const std::u16string& name, void* address) {
    // Erases only when the binding still points at address, so unbinding with a stale address
    // leaves a newer binding of the same name in place.
    auto drop = [&](auto& m) {
        auto it = m.find(name);
        if (it != m.end() && static_cast<void*>(it->second) == address)
            m.erase(it);
    };
    switch (type) {
    case kTavoTypeString: drop(m_string); break;
    case kTavoTypeLong: drop(m_long); break;
    case kTavoTypeULong: drop(m_ulong); break;
    case kTavoTypeInt64: drop(m_int64); break;
    case kTavoTypeDouble: drop(m_double); break;
    default: break;
    }
}

void CPtDataProperty::ClearBindings() {
    m_string.clear();
    m_long.clear();
    m_ulong.clear();
    m_int64.clear();
    m_double.clear();
}

// *v points into the bound string, so it goes stale once that field changes.
HRESULT CPtDataProperty::GetString(const char16_t* name, const char16_t** v) {
    if (!name || !v)
        return E_POINTER;
    std::u16string* s = find(m_string, name);
    if (!s)
        return E_FAIL;
    *v = s->c_str();
    return S_OK;
}

// Writes through the bound address, then tells every observer the new value, even when the value
// did not change; an unbound name gives E_FAIL and no notification.
#define PT_CONTAINER_SETTER(Fn, T, map, Slot)                                                                         \
    HRESULT CPtDataProperty::Fn(const char16_t* name, T v) {                                                           \
        if (!name)                                                                                                     \
            return E_POINTER;                                                                                          \
        auto* p = find(map, name);                                                                                     \
        if (!p)                                                                                                        \
            return E_FAIL;                                                                                             \
        *p = v;                                                                                                        \
        notify([&](IPtDataPropertyNotify* o) { o->Slot(name, v); });                                                  \
        return S_OK;                                                                                                   \
    }
PT_CONTAINER_SETTER(SetInt64, int64_t, m_int64, OnInt64Changed)
PT_CONTAINER_SETTER(SetDouble, double, m_double, OnDoubleChanged)
PT_CONTAINER_SETTER(SetULong, uint32_t, m_ulong, OnULongChanged)
PT_CONTAINER_SETTER(SetLong, int32_t, m_long, OnLongChanged)
#undef PT_CONTAINER_SETTER

HRESULT CPtDataProperty::SetString(const char16_t* name, const char16_t* v) {
    if (!name || !v)
        return E_POINTER;
    std::u16string* p = find(m_string, name);
    if (!p)
        return E_FAIL;
    // The assignment can allocate, so it runs in guard, and a failed guard returns before any
    // observer is told.
    HRESULT hr = guard([&] {
        *p = v;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // Observers see the stored string, not the caller's buffer.
    notify([&](IPtDataPropertyNotify* o) { o->OnStringChanged(name, p->c_str()); });
    return S_OK;
}

HRESULT CPtDataProperty::AddObserver(IPtDataPropertyNotify* o) {
    if (!o)
        return E_POINTER;
    // Adding an observer that is already registered changes nothing and gives S_FALSE.
    if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
        return S_FALSE;
    return guard([&] { return m_observers.push_back(o), S_OK; });
}

HRESULT CPtDataProperty::RemoveObserver(IPtDataPropertyNotify* o) {
    if (!o)
        return E_POINTER;
    auto it = std::find(m_observers.begin(), m_observers.end(), o);
    if (it == m_observers.end())
        return S_FALSE;
    m_observers.erase(it);
    return S_OK;
}

// ---- CPtDataPropertyBag ----

HRESULT CPtDataPropertyBag::Check(const char16_t* path, int32_t need, int32_t type, int32_t* slot) {
    if (!path)
        return E_POINTER;
    // A bag with no schema (never populated, or after ClearAll) fails every access.
    if (!m_schema || !m_layout)
        return E_FAIL;
    const SchemaLayout::PathInfo* info = nullptr;
    // Building the u16string key can allocate, so the lookup runs in guard.
    HRESULT found = guard([&] {
        info = m_layout->find(std::u16string(path));
        return S_OK;
    });
    if (FAILED(found))
        return found;
    if (!info) {
        // Not a literal path of the schema: let the tree say why (a path running on below a
        // property fails, an unknown name is an invalid argument). A lookup that still finds a
        // property was spelt differently from its key, so there is no value under that path.
        IPtDPropertyInfoNode* node = nullptr;
        HRESULT hr = m_schema->FindByPath(path, &node);
        if (FAILED(hr))
            return E_FAIL;
        if (hr != S_OK || !node || node->AsGroup())
            return E_INVALIDARG;
        return E_FAIL;
    }
    // A group path names no value, so it is rejected like an unknown name.
    if (info->isGroup)
        return E_INVALIDARG;
    // need is a bit mask, and every bit in it has to be granted: asking for read on a write-only
    // property gives E_FAIL. need 0, as the path events pass, always gets through.
    if (m_accessCheck && (info->access & need) != need)
        return E_FAIL;
    if (slot) {
        // slots is indexed by type code 1 … 5, and a negative entry means the path has no key of
        // that type; reading a string property with GetInt64, for example, ends here with E_FAIL.
        if (type < 1 || type > 5 || info->slots[type] < 0)
            return E_FAIL; // not a key of that type's map
        *slot = info->slots[type];
    }
    return S_OK;
}

template <class T, class U>
HRESULT CPtDataPropertyBag::get(const std::vector<T>& values, int32_t type, const char16_t* path, U* out) {
    if (!path || !out)
        return E_POINTER;
    int32_t slot = -1;
    HRESULT hr = Check(path, kTavoAccessRead, type, &slot);
    if (FAILED(hr))
        return hr;
    // For strings, *out points into the bag's vector, so it goes stale on the next write to that
    // slot.
    if constexpr (std::is_same_v<T, std::u16string>)
        *out = values[slot].c_str();
    else
        *out = values[slot];
    return S_OK;
}

template <class T, class Changing, class Changed>
HRESULT CPtDataPropertyBag::set(std::vector<T>& values, int32_t type, const char16_t* path, const T& value,
                                Changing&& changing, Changed&& changed) {
    if (!path)
        return E_POINTER;
    int32_t slot = -1;
    HRESULT hr = Check(path, kTavoAccessWrite, type, &slot);
    if (FAILED(hr))
        return hr;
    // Two passes over copies of the observer list. In the first, any observer can veto by
    // returning a failure, which ends the call before the value is stored; the second runs after
    // the store. While loading, neither pass runs.
    return guard([&] {
        if (!m_loading) {
            const auto observers = m_observers; // observers may add or remove themselves while called
            for (IPtDataPropertyEventNotify* o : observers) {
                HRESULT veto = changing(o);
                if (FAILED(veto))
                    return veto;
            }
        }
        values[slot] = value;
        if (!m_loading) {
            const auto observers = m_observers;
            for (IPtDataPropertyEventNotify* o : observers)
                changed(o, values[slot]);
        }
        return S_OK;
    });
}

HRESULT CPtDataPropertyBag::GetDouble(const char16_t* p, double* v) { return get(m_double, kTavoTypeDouble, p, v); }
HRESULT CPtDataPropertyBag::GetInt64(const char16_t* p, int64_t* v) { return get(m_int64, kTavoTypeInt64, p, v); }
HRESULT CPtDataPropertyBag::GetULong(const char16_t* p, uint32_t* v) { return get(m_ulong, kTavoTypeULong, p, v); }
HRESULT CPtDataPropertyBag::GetLong(const char16_t* p, int32_t* v) { return get(m_long, kTavoTypeLong, p, v); }
HRESULT CPtDataPropertyBag::GetString(const char16_t* p, const char16_t** v) {
    return get(m_string, kTavoTypeString, p, v);
}

HRESULT CPtDataPropertyBag::SetDouble(const char16_t* p, double v) {
    return set(
        m_double, kTavoTypeDouble, p, v, [&](IPtDataPropertyEventNotify* o) { return o->OnDoubleChanging(p, v); },
        [&](IPtDataPropertyEventNotify* o, double s) { o->OnDoubleChanged(p, s); });
}
HRESULT CPtDataPropertyBag::SetInt64(const char16_t* p, int64_t v) {
    return set(
        m_int64, kTavoTypeInt64, p, v, [&](IPtDataPropertyEventNotify* o) { return o->OnInt64Changing(p, v); },
        [&](IPtDataPropertyEventNotify* o, int64_t s) { o->OnInt64Changed(p, s); });
}
HRESULT CPtDataPropertyBag::SetULong(const char16_t* p, uint32_t v) {
    return set(
        m_ulong, kTavoTypeULong, p, v, [&](IPtDataPropertyEventNotify* o) { return o->OnULongChanging(p, v); },
        [&](IPtDataPropertyEventNotify* o, uint32_t s) { o->OnULongChanged(p, s); });
}
HRESULT CPtDataPropertyBag::SetLong(const char16_t* p, int32_t v) {
    return set(
        m_long, kTavoTypeLong, p, v, [&](IPtDataPropertyEventNotify* o) { return o->OnLongChanging(p, v); },
        [&](IPtDataPropertyEventNotify* o, int32_t s) { o->OnLongChanged(p, s); });
}
// Copies v into a local string first, so the veto pass, the store and the change pass all work
// from that copy rather than from the caller's buffer.
HRESULT CPtDataPropertyBag::SetString(const char16_t* p, const char16_t* v) {
    if (!p || !v)
        return E_POINTER;
    std::u16string value;
    if (HRESULT hr = guard([&] { return value.assign(v), S_OK; }); FAILED(hr))
        return hr;
    return set(
        m_string, kTavoTypeString, p, value,
        [&](IPtDataPropertyEventNotify* o) { return o->OnStringChanging(p, value.c_str()); },
        [&](IPtDataPropertyEventNotify* o, const std::u16string& s) { o->OnStringChanged(p, s.c_str()); });
}

HRESULT CPtDataPropertyBag::RaisePathEventA(const char16_t* path) {
    // Type 0, need 0 and no slot: this only checks that the path names a property, not a group,
    // before every observer is called.
    HRESULT hr = Check(path, 0, 0, nullptr);
    if (FAILED(hr))
        return hr;
    return guard([&] {
        const auto observers = m_observers;
        for (IPtDataPropertyEventNotify* o : observers)
            o->OnPathEventA(path);
        return S_OK;
    });
}

HRESULT CPtDataPropertyBag::RaisePathEventB(const char16_t* path) {
    HRESULT hr = Check(path, 0, 0, nullptr);
    if (FAILED(hr))
        return hr;
    return guard([&] {
        const auto observers = m_observers;
        for (IPtDataPropertyEventNotify* o : observers)
            o->OnPathEventB(path);
        return S_OK;
    });
}

HRESULT CPtDataPropertyBag::AddObserver(IPtDataPropertyEventNotify* o) {
    if (!o)
        return E_POINTER;
    if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
        return S_FALSE;
    return guard([&] { return m_observers.push_back(o), S_OK; });
}

HRESULT CPtDataPropertyBag::RemoveObserver(IPtDataPropertyEventNotify* o) {
    if (!o)
        return E_POINTER;
    auto it = std::find(m_observers.begin(), m_observers.end(), o);
    if (it == m_observers.end())
        return S_FALSE;
    m_observers.erase(it);
    return S_OK;
}

// On failure the value returned is the default (null here, 0 in the numeric versions), and result,
// when given, carries the HRESULT.
const char16_t* CPtDataPropertyBag::GetStringValue(const char16_t* path, HRESULT* result) {
    const char16_t* v = nullptr;
    HRESULT hr = GetString(path, &v);
    if (result)
        *result = hr;
    return v;
}
int32_t CPtDataPropertyBag::GetLongValue(const char16_t* path, HRESULT* result) {
    int32_t v = 0;
    HRESULT hr = GetLong(path, &v);
    if (result)
        *result = hr;
    return v;
}
uint32_t CPtDataPropertyBag::GetULongValue(const char16_t* path, HRESULT* result) {
    uint32_t v = 0;
    HRESULT hr = GetULong(path, &v);
    if (result)
        *result = hr;
    return v;
}
int64_t CPtDataPropertyBag::GetInt64Value(const char16_t* path, HRESULT* result) {
    int64_t v = 0;
    HRESULT hr = GetInt64(path, &v);
    if (result)
        *result = hr;
    return v;
}
double CPtDataPropertyBag::GetDoubleValue(const char16_t* path, HRESULT* result) {
    double v = 0;
    HRESULT hr = GetDouble(path, &v);
    if (result)
        *result = hr;
    return v;
}

// Resizes only when the layout changes: populating again with the same layout keeps the current
// values, while a new layout resets every value to empty or zero.
void CPtDataPropertyBag::Populate(CPtDPropertyInfoGroup* schema) {
    if (!schema) {
        return;
    }
    const SchemaLayout& layout = schema->layout();
    if (&layout != m_layout) {
        m_string.assign(layout.counts[kTavoTypeString], std::u16string());
        m_long.assign(layout.counts[kTavoTypeLong], 0);
        m_ulong.assign(layout.counts[kTavoTypeULong], 0);
        m_int64.assign(layout.counts[kTavoTypeInt64], 0);
        m_double.assign(layout.counts[kTavoTypeDouble], 0.0);
    }
    m_schema = schema;
    m_layout = &layout;
}

// Copying onto itself, or to or from a bag without a layout, does nothing.
void CPtDataPropertyBag::CopyValuesFrom(const CPtDataPropertyBag& other) {
    if (&other == this || !other.m_layout || !m_layout)
        return;
    // Same layout: slots match one for one, so the vectors are copied whole.
    if (other.m_layout == m_layout) {
        m_string = other.m_string;
        m_long = other.m_long;
        m_ulong = other.m_ulong;
        m_int64 = other.m_int64;
        m_double = other.m_double;
        return;
    }
    // Different layouts: each of the source's keys is written by path, so values are matched by
    // path rather than by slot.
    for (const SchemaLayout::Key& k : other.m_layout->keys) {
        switch (k.type) {
        case kTavoTypeString: putString(k.path, other.m_string[k.slot]); break;
        case kTavoTypeLong: putLong(k.path, other.m_long[k.slot]); break;
        case kTavoTypeULong: putULong(k.path, other.m_ulong[k.slot]); break;
        case kTavoTypeInt64: putInt64(k.path, other.m_int64[k.slot]); break;
        case kTavoTypeDouble: putDouble(k.path, other.m_double[k.slot]); break;
        default: break;
        }
    }
}

// Leaves the bag as if never populated: every access then fails in Check, and no observer is kept.
void CPtDataPropertyBag::ClearAll() {
    m_schema = nullptr;
    m_layout = nullptr;
    m_string.clear();
    m_long.clear();
    m_ulong.clear();
    m_int64.clear();
    m_double.clear();
    m_observers.clear();
}

// ---- XML form ----

void CPtDataPropertyBag::WriteBag(pugi::xml_node parent) {
    if (!m_schema)
        return;
    // Properties without read right are written too; the access check is off for the span.
    const bool check = m_accessCheck;
    // The flag is saved and put back, so a bag whose access check was off stays that way after the
    // write.
    m_accessCheck = false;
    writeGroup(parent, *m_schema);
    m_accessCheck = check;
}

void CPtDataPropertyBag::writeGroup(pugi::xml_node parent, CPtDPropertyInfoGroup& group) {
    // Elements are written in the order of the schema's children, so the XML follows the schema
    // tree, with nested groups as nested elements.
    for (const CPtDPropertyInfoGroup::Child& c : group.children()) {
        if (c.group) {
            if (c.group->element().empty())
                continue; // no element can carry this name: skipped, the rest is still written
            pugi::xml_node e = parent.append_child(c.group->element().c_str());
            if (e)
                writeGroup(e, *c.group);
            continue;
        }
        const CPtDPropertyInfoEntity& p = *c.entity;
        if (p.element().empty())
            continue;
        const int32_t slot = p.slot();
        std::string text;
        switch (p.type()) {
        case kTavoTypeString: text = pt::toUtf8(m_string[slot]); break;
        case kTavoTypeLong: text = formatLong(m_long[slot]); break;
        case kTavoTypeULong: text = formatULong(m_ulong[slot]); break;
        case kTavoTypeInt64: text = formatInt64(m_int64[slot]); break;
        case kTavoTypeDouble: text = formatDouble(m_double[slot]); break;
        default: break; // a property without a value type has no value but still gets its element
        }
        CXMLHelper::AppendChild(parent, p.element().c_str(), text);
    }
}

void CPtDataPropertyBag::noteBadNumber(const std::string& element, std::string_view text) {
    // Only the first problem of a read is kept. The text is cut to its first 40 bytes, and an
    // ellipsis is added when there was more.
    if (!m_readProblem.empty())
        return;
    std::string shown(text.substr(0, 40));
    if (text.size() > 40)
        shown += "…";
    m_readProblem = "<" + element + "> '" + shown + "' is not a number it can hold";
}

void CPtDataPropertyBag::ReadBag(pugi::xml_node parent) {
    m_readProblem.clear();
    if (!m_schema)
        return;
    const bool loading = m_loading;
    const bool check = m_accessCheck;
    // m_loading and m_accessCheck are saved before SetLoading and put back afterwards, so the read
    // leaves the bag in the state it found it; while loading, set runs no observer pass.
    SetLoading(true);
    readGroup(parent, *m_schema);
    m_loading = loading;
    m_accessCheck = check;
}

void CPtDataPropertyBag::readGroup(pugi::xml_node parent, CPtDPropertyInfoGroup& group) {
    for (const CPtDPropertyInfoGroup::Child& c : group.children()) {
        if (c.group) {
            if (c.group->element().empty())
                continue;
            pugi::xml_node e = parent.child(c.group->element().c_str());
            if (e)
                readGroup(e, *c.group);
            continue;
        }
        const CPtDPropertyInfoEntity& p = *c.entity;
        if (p.slot() < 0 || p.element().empty())
            continue;
        // Takes the first child element with that name; any later duplicates are ignored.
        pugi::xml_node e = parent.child(p.element().c_str());
        if (!e)
            continue; // a missing element keeps the current value
        const std::string_view text = CXMLHelper::Text(e);
        const int32_t slot = p.slot();
        switch (p.type()) {
        case kTavoTypeString: m_string[slot] = pt::toUtf16(text); break;
        case kTavoTypeLong:
            // The allowed range is that of the value's own type. A value the parse rejects, for
            // example 4294967296 for an unsigned long, keeps the old value, is only noted in
            // m_readProblem, and the read goes on with the next element.
            if (auto v = parseWholeInteger(text, INT32_MIN, INT32_MAX))
                m_long[slot] = static_cast<int32_t>(*v);
            else
                noteBadNumber(p.element(), text);
            break;
        case kTavoTypeULong:
            if (auto v = parseWholeInteger(text, 0, UINT32_MAX))
                m_ulong[slot] = static_cast<uint32_t>(*v);
            else
                noteBadNumber(p.element(), text);
            break;
        case kTavoTypeInt64:
            if (auto v = parseWholeInteger(text, INT64_MIN, INT64_MAX))
                m_int64[slot] = *v;
            else
                noteBadNumber(p.element(), text);
            break;
        case kTavoTypeDouble:
            if (auto v = parseWholeDouble(text))
                m_double[slot] = *v;
            else
                noteBadNumber(p.element(), text);
            break;
        default: break;
        }
    }
}

} // namespace tavo
