// Typed reads and writes of one key of a live property bag. A read takes the key table's default
// when the bag is null or cannot answer (a path its schema lacks, a value of another type), so a
// caller never spells a path or a fallback of its own. A write is the bag's own checked write: its
// monitor may refuse it, and the result says so.
//
// Threads: the thread that owns the bag (the project's user-interface thread for live clips).
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "settings/keys.h"

#include <cstdint>
#include <string>
#include <string_view>

class IPtDataPropertyBag;

namespace pt::settings {

PT_EXPORT int64_t getInt64(IPtDataPropertyBag* bag, Key key);
PT_EXPORT int32_t getLong(IPtDataPropertyBag* bag, Key key);
PT_EXPORT uint32_t getULong(IPtDataPropertyBag* bag, Key key);
PT_EXPORT double getDouble(IPtDataPropertyBag* bag, Key key);
PT_EXPORT std::u16string getText(IPtDataPropertyBag* bag, Key key);

// E_POINTER for a null bag; otherwise the bag's result.
PT_EXPORT HRESULT setInt64(IPtDataPropertyBag* bag, Key key, int64_t value);
PT_EXPORT HRESULT setLong(IPtDataPropertyBag* bag, Key key, int32_t value);
PT_EXPORT HRESULT setULong(IPtDataPropertyBag* bag, Key key, uint32_t value);
PT_EXPORT HRESULT setDouble(IPtDataPropertyBag* bag, Key key, double value);
PT_EXPORT HRESULT setText(IPtDataPropertyBag* bag, Key key, std::u16string_view value);

} // namespace pt::settings
