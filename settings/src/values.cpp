/*
 * Reads and writes one settings value by key through a property bag, addressing it by the key's
 * path. Each getter asks the bag with the matching typed call and falls back to the key table's
 * default when the bag is null or the call fails. Each setter hands the write to the bag and
 * answers E_POINTER when there is no bag.
 */
#include "settings/values.h"

#include "data/property.h"

namespace pt::settings {

namespace {

// The bag's value when it answers, else the table's default (a number converted to T).
template <class T>
T read(IPtDataPropertyBag* bag, Key key, HRESULT (IPtDataPropertyBag::*get)(const char16_t*, T*)) {
    T value{};
    if (bag && SUCCEEDED((bag->*get)(path(key), &value)))
        return value;
    // A failed typed call lands here, such as a ULong read of the double path CropLeft. The
    // table's number is converted to T, so the test's getULong on CropLeft answers 0.
    return static_cast<T>(pathInfo(key).number);
}

} // namespace

int64_t getInt64(IPtDataPropertyBag* bag, Key key) {
    return read<int64_t>(bag, key, &IPtDataPropertyBag::GetInt64);
}
int32_t getLong(IPtDataPropertyBag* bag, Key key) {
    return read<int32_t>(bag, key, &IPtDataPropertyBag::GetLong);
}
uint32_t getULong(IPtDataPropertyBag* bag, Key key) {
    return read<uint32_t>(bag, key, &IPtDataPropertyBag::GetULong);
}
double getDouble(IPtDataPropertyBag* bag, Key key) {
    return read<double>(bag, key, &IPtDataPropertyBag::GetDouble);
}

std::u16string getText(IPtDataPropertyBag* bag, Key key) {
    const char16_t* text = nullptr;
    // A successful call that leaves text null still falls back to the default.
    if (bag && SUCCEEDED(bag->GetString(path(key), &text)) && text)
        return text;
    const char16_t* fallback = pathInfo(key).text;
    // Keys without a text default give an empty string instead of building one from null.
    return fallback ? fallback : u"";
}

HRESULT setInt64(IPtDataPropertyBag* bag, Key key, int64_t value) {
    return bag ? bag->SetInt64(path(key), value) : E_POINTER;
}
HRESULT setLong(IPtDataPropertyBag* bag, Key key, int32_t value) {
    return bag ? bag->SetLong(path(key), value) : E_POINTER;
}
HRESULT setULong(IPtDataPropertyBag* bag, Key key, uint32_t value) {
    return bag ? bag->SetULong(path(key), value) : E_POINTER;
}
HRESULT setDouble(IPtDataPropertyBag* bag, Key key, double value) {
    return bag ? bag->SetDouble(path(key), value) : E_POINTER;
}
HRESULT setText(IPtDataPropertyBag* bag, Key key, std::u16string_view value) {
    // Copied so that the bag gets a null-terminated string, which a string_view need not end in.
    const std::u16string text(value);
    return bag ? bag->SetString(path(key), text.c_str()) : E_POINTER;
}

} // namespace pt::settings
