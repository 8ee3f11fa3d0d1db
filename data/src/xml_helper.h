// CXMLHelper: the XML document class of the data library, over pugixml, with the value formats that
// the schema files, property bags and project files share.
//
// Numbers are always written and read in the C locale: long "%d", ulong "%u", int64 as signed
// decimal 64-bit, double "%.8lg" (8 significant digits, the shorter of fixed and exponent form);
// reading accepts what "%lg" accepts. A value that does not parse or lies outside its type's range is
// reported as not parsed, so the caller keeps its current value.
// Not thread-safe per document; the free functions are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "component/hresult.h"

namespace tavo {

std::string formatLong(int32_t v);
std::string formatULong(uint32_t v);
std::string formatInt64(int64_t v);
std::string formatDouble(double v);

std::optional<int32_t> parseLong(std::string_view text);
std::optional<uint32_t> parseULong(std::string_view text);
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// The numbers of a project file's elements, read whole: blanks around the number are allowed,
// nothing else. An integer may be written with a fraction or an exponent ("5e7") when its value
// is whole; a double must be finite. nullopt for anything else (an empty text, "abc", "NaN",
// "5e7x", a value beyond the type's range such as "1e308" for a 64-bit integer).
std::optional<int64_t> parseWholeInteger(std::string_view text, int64_t lo, int64_t hi);
std::optional<double> parseWholeDouble(std::string_view text);

// The element name under which a schema name is stored. XML does not allow every schema name as an
// element name (a group called "3DGrid" begins with a digit): such a name is stored with a leading
// underscore ("_3DGrid"). Returns an empty string when no element can carry the name at all.
std::string elementName(std::u16string_view schemaName);

class CXMLHelper {
public:
    // Loads a regular file. S_OK when it parsed; S_FALSE with an empty document when the file cannot
    // be opened or is not well-formed XML. Nothing outside the file is ever read (no external
    // entities, no DTD processing).
    // maxBytes: a larger file is not read (S_FALSE).
    HRESULT LoadFile(const std::string& utf8Path, int64_t maxBytes = INT64_MAX);
    HRESULT LoadText(std::string_view text);

    // Starts a new document "<?xml version="1.0" encoding="utf-8"?><rootName/>".
    HRESULT Create(const char* rootName);

    // Writes the document to a temporary file beside path, flushes it to disk and renames it over
    // path, so an existing file is replaced only by a complete document (pt::files::writeFile, a
    // Document: a symbolic link is followed to the file it names). S_OK; E_WRITE_PROTECT for a
    // write-protected file, E_DISK_FULL, else E_FAIL (the old file stays untouched; *error, when
    // given, says why).
    HRESULT SaveFile(const std::string& utf8Path, std::string* error = nullptr) const;
    std::string SaveText() const;

    pugi::xml_node Root() const { return m_doc.document_element(); }

    // The first child element of that name, or an empty node.
    static pugi::xml_node SelectChild(pugi::xml_node parent, const char* name) { return parent.child(name); }
    // Appends a child element with the given text (no text node when text is empty).
    static pugi::xml_node AppendChild(pugi::xml_node parent, const char* name, std::string_view text = {});
    // The element's text (its first text child), "" when it has none.
    static std::string_view Text(pugi::xml_node node) { return node.text().get(); }
    static std::u16string Text16(pugi::xml_node node);
    static void SetText(pugi::xml_node node, std::string_view text);

private:
    HRESULT parseBuffer();
    std::string m_buffer; // the parsed text: the document points into it
    pugi::xml_document m_doc;
};

} // namespace tavo
