// Text where the modules meet Qt: the NUL-terminated UTF-16 of the interfaces to and from QString,
// and the time texts the views show. Header only; TimeText calls FormatTimeText of libTavoUI.
//
// Threads: any for the conversions; TimeText as FormatTimeText (any).
#pragma once

#include "ui/tavo_ui.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavoui {

// Null gives an empty string.
inline QString qs(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}
inline QString qs(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
// A NUL-terminated pointer into s, valid while s lives unchanged: for the argument of one call.
inline const char16_t* u16(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.utf16());
}

// FormatTimeText as a QString: "h:mm:ss" (hours left out when zero and dropZeroHours), with
// ".mmm" when withMilliseconds.
inline QString TimeText(int64_t time, bool withMilliseconds = false, bool dropZeroHours = true) {
    char16_t text[256] = {};
    FormatTimeText(time, withMilliseconds ? 1 : 0, dropZeroHours ? 1 : 0, text);
    return QString::fromUtf16(text);
}

} // namespace tavoui
