// Text at module boundaries is UTF-16 (char16_t, NUL-terminated); files, paths and FFmpeg speak
// UTF-8. These conversions are strict about structure but never fail: ill-formed input (unpaired
// surrogates, bad UTF-8 bytes) becomes U+FFFD. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "component/export.h"

namespace pt {

PT_EXPORT std::string toUtf8(std::u16string_view text);
PT_EXPORT std::u16string toUtf16(std::string_view text);

// Null-safe forms for interface arguments (null reads as empty).
inline std::string toUtf8(const char16_t* text) { return text ? toUtf8(std::u16string_view(text)) : std::string(); }
inline std::u16string toUtf16(const char* text) { return text ? toUtf16(std::string_view(text)) : std::u16string(); }

// Letter-case-insensitive comparison of ASCII letters (other characters compare exactly), as used for
// property names and file suffixes.
PT_EXPORT bool equalsNoCase(std::u16string_view a, std::u16string_view b);
PT_EXPORT bool equalsNoCase(std::string_view a, std::string_view b);

// Text safe to print on a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// are written as \n, \t, \r, \e or \xNN; a backslash stays as it is. Printable UTF-8 passes
// unchanged. For file names and other text of outside origin shown to a person.
PT_EXPORT std::string escapeForTerminal(std::string_view text);

// A per-user base folder: $variable when it is an absolute path, else the home folder (HOME, or the
// password database when HOME is unset or relative) + "/" + underHome; empty when there is no home
// folder (never a shared place such as /tmp). For example xdgFolder("XDG_CACHE_HOME", ".cache").
PT_EXPORT std::string xdgFolder(const char* variable, const char* underHome);

} // namespace pt
