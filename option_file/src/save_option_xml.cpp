// The option-file component "SaveOptionXml" on pugixml. See option_file/i_save_option_xml.h for
// the contract and README.md in this folder for the file layout and the atomic save.
#include "component/own_files.h"
#include "component/text.h"
#include "option_file/i_save_option_xml.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The root element of a document that was not loaded from a file.
constexpr const char* kDefaultRoot = "Options";

bool isNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.';
}

// An element name we are willing to write: XML names without namespace prefixes. Bytes from 0x80
// up are UTF-8 sequences of letters and are let through.
bool isValidName(std::string_view name) {
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!isNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "a\\b/c" -> {"a", "b", "c"}; empty parts (doubled or outer separators) are dropped.
std::vector<std::string> splitKey(const char16_t* key) {
    std::vector<std::string> parts;
    const std::string text = pt::toUtf8(key);
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\' || text[i] == '/') {
            if (i > start)
                parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

class SaveOptionXml final : public I_SaveOptionXml {
public:
    bool InitInstance() override { return true; }
    int32_t AddRef() override { return ++m_refs; }
    void Release() override {
        if (--m_refs == 0)
            delete this;
    }

    bool Reserved() override { return true; }

    bool LoadFile(const char16_t* path) override {
        m_path = pt::toUtf8(path);
        m_doc.reset();
        m_current = pugi::xml_node();
        if (m_path.empty())
            return false;
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(m_path), ec))
            return false;
        pugi::xml_parse_result result =
            m_doc.load_file(m_path.c_str(), pugi::parse_default, pugi::encoding_auto);
        if (!result || !m_doc.document_element()) {
            m_doc.reset();
            return false;
        }
        return true;
    }

    bool SaveFile() override {
        if (m_path.empty())
            return false;
        root(true);
        std::string xml;
        struct Writer : pugi::xml_writer {
            std::string* out;
            void write(const void* data, size_t size) override {
                out->append(static_cast<const char*>(data), size);
            }
        } writer;
        writer.out = &xml;
        m_doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);

        const fs::path target(m_path);
        std::error_code ec;
        if (target.has_parent_path())
            fs::create_directories(target.parent_path(), ec);
        // The user's own settings file: written whole beside it and renamed, never through a link
        // or over another user's file at that name; a new file is 0644, an existing one keeps its
        // permissions.
        const pt::files::Result r =
            pt::files::writeFile(m_path, xml, {.kind = pt::files::WriteKind::Own, .newMode = 0644});
        if (!r)
            std::fprintf(stderr, "pictavo: %s\n", pt::escapeForTerminal(r.message).c_str());
        return static_cast<bool>(r);
    }

    const char16_t* GetText(const char16_t* key) override {
        pugi::xml_node node = find(key);
        m_text = node ? pt::toUtf16(node.text().get()) : std::u16string();
        return m_text.c_str();
    }

    bool GetInt(const char16_t* key, int32_t* value) override {
        pugi::xml_node node = find(key);
        if (!node || !value)
            return false;
        std::string_view text = trim(node.text().get());
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        int32_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return false;
        *value = v;
        return true;
    }

    bool GetDouble(const char16_t* key, double* value) override {
        pugi::xml_node node = find(key);
        if (!node || !value)
            return false;
        std::string_view text = trim(node.text().get());
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return false;
        *value = v;
        return true;
    }

    bool SetInt(const char16_t* key, int32_t value) override { return setUtf8(key, std::to_string(value)); }

    bool SetDouble(const char16_t* key, double value) override {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        if (ec != std::errc())
            return false;
        return setUtf8(key, std::string(buf, end));
    }

    bool SetText(const char16_t* key, const char16_t* text) override {
        return setUtf8(key, pt::toUtf8(text));
    }

    bool TestKey(const char16_t* key) override { return static_cast<bool>(find(key)); }

    bool DeleteKey(const char16_t* key) override {
        pugi::xml_node node = find(key);
        if (!node)
            return false;
        if (node == m_current)
            m_current = pugi::xml_node();
        return node.parent().remove_child(node);
    }

    int32_t CountElements(const char16_t* name) override {
        std::vector<std::string> parts = splitKey(name);
        if (parts.empty())
            return 0;
        pugi::xml_node parent = walk(root(false), parts, parts.size() - 1);
        int32_t count = 0;
        for (pugi::xml_node n = parent.child(parts.back().c_str()); n;
             n = n.next_sibling(parts.back().c_str()))
            ++count;
        return count;
    }

    bool FindFirst(const char16_t* name) override {
        m_current = pugi::xml_node();
        std::vector<std::string> parts = splitKey(name);
        if (parts.empty())
            return false;
        pugi::xml_node parent = walk(root(false), parts, parts.size() - 1);
        m_current = parent.child(parts.back().c_str());
        return static_cast<bool>(m_current);
    }

    bool FindNext() override {
        if (m_current)
            m_current = m_current.next_sibling(m_current.name());
        return static_cast<bool>(m_current);
    }

    void ClearAll() override {
        const std::string rootName =
            m_doc.document_element() ? m_doc.document_element().name() : kDefaultRoot;
        m_doc.reset();
        m_current = pugi::xml_node();
        newDocument(rootName);
    }

    bool AddElement(const char16_t* name) override {
        std::vector<std::string> parts = splitKey(name);
        if (parts.empty())
            return false;
        for (const auto& p : parts)
            if (!isValidName(p))
                return false;
        pugi::xml_node parent = root(true);
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parent = childOrNew(parent, parts[i]);
        m_current = parent.append_child(parts.back().c_str());
        return static_cast<bool>(m_current);
    }

    virtual ~SaveOptionXml() = default;

private:
    // The root element; with create, made when the document has none.
    pugi::xml_node root(bool create) {
        pugi::xml_node r = m_doc.document_element();
        return r || !create ? r : newDocument(kDefaultRoot);
    }

    pugi::xml_node newDocument(const std::string& rootName) {
        m_doc.reset();
        pugi::xml_node decl = m_doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        return m_doc.append_child(rootName.c_str());
    }

    // The element keys start from: the current element, or the root.
    pugi::xml_node context(bool create) { return m_current ? m_current : root(create); }

    static pugi::xml_node walk(pugi::xml_node from, const std::vector<std::string>& parts, size_t count) {
        for (size_t i = 0; i < count && from; ++i)
            from = from.child(parts[i].c_str());
        return from;
    }

    static pugi::xml_node childOrNew(pugi::xml_node parent, const std::string& name) {
        pugi::xml_node child = parent.child(name.c_str());
        return child ? child : parent.append_child(name.c_str());
    }

    pugi::xml_node find(const char16_t* key) {
        std::vector<std::string> parts = splitKey(key);
        if (parts.empty())
            return pugi::xml_node();
        return walk(context(false), parts, parts.size());
    }

    bool setUtf8(const char16_t* key, const std::string& value) {
        std::vector<std::string> parts = splitKey(key);
        if (parts.empty())
            return false;
        for (const auto& p : parts)
            if (!isValidName(p))
                return false;
        pugi::xml_node node = context(true);
        for (const auto& p : parts)
            node = childOrNew(node, p);
        // Replace the element's text; elements below it stay.
        for (pugi::xml_node child = node.first_child(); child;) {
            pugi::xml_node next = child.next_sibling();
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                node.remove_child(child);
            child = next;
        }
        if (!value.empty())
            node.prepend_child(pugi::node_pcdata).set_value(value.c_str());
        return true;
    }

    int32_t m_refs = 1;
    pugi::xml_document m_doc;
    pugi::xml_node m_current;
    std::string m_path;
    std::u16string m_text;
};

} // namespace

PLUG_REGISTER(SaveOptionXml, "SaveOptionXml");
