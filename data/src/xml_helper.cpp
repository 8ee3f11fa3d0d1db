#include "xml_helper.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "component/input_file.h"
#include "component/own_files.h"
#include "component/text.h"

namespace tavo {
namespace {

// A process-wide C locale for strtod_l: the user's locale may use a decimal comma.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return s.substr(i);
}

// Parses a decimal integer prefix as scanf's "%d" family does (leading white space, optional
// sign, digits; trailing text ignored). nullopt when there are no digits or the value overflows.
std::optional<int64_t> parseSigned(std::string_view text, int64_t lo, int64_t hi) {
    std::string_view s = skipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    (void)end;
    if (ec != std::errc())
        return std::nullopt;
    if (negative) {
        if (magnitude > static_cast<uint64_t>(-(lo + 1)) + 1)
            return std::nullopt;
        return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    }
    if (magnitude > static_cast<uint64_t>(hi))
        return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

bool validNameStart(unsigned char c) { return c >= 0x80 || c == '_' || c == ':' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool validNameChar(unsigned char c) { return validNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

} // namespace

std::string formatLong(int32_t v) { return std::to_string(v); }
std::string formatULong(uint32_t v) { return std::to_string(v); }
std::string formatInt64(int64_t v) { return std::to_string(v); }

std::string formatDouble(double v) {
    // std::to_chars is locale-independent and gives exactly what printf("%.8g") gives.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 8);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

std::optional<int32_t> parseLong(std::string_view text) {
    auto v = parseSigned(text, INT32_MIN, INT32_MAX);
    if (!v)
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<uint32_t> parseULong(std::string_view text) {
    std::string_view s = skipSpace(text);
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return std::nullopt; // a negative number is not an unsigned value
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)end;
    if (ec != std::errc())
        return std::nullopt;
    return v;
}

std::optional<int64_t> parseInt64(std::string_view text) { return parseSigned(text, INT64_MIN, INT64_MAX); }

std::optional<double> parseDouble(std::string_view text) {
    // strtod_l needs a terminated string; values are short, so cap the copy.
    std::string s(skipSpace(text).substr(0, 512));
    if (s.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = strtod_l(s.c_str(), &end, cLocale());
    if (end == s.c_str())
        return std::nullopt;
    if (errno == ERANGE && std::isinf(v))
        return std::nullopt; // overflow: keep the old value rather than store infinity
    return v;
}

namespace {

std::string_view trimmed(std::string_view s) {
    s = skipSpace(s);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<double> parseWholeDouble(std::string_view text) {
    const std::string s(trimmed(text).substr(0, 512));
    if (s.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale());
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int64_t> parseWholeInteger(std::string_view text, int64_t lo, int64_t hi) {
    const std::string_view s = trimmed(text);
    std::string_view digits = s;
    if (!digits.empty() && digits[0] == '+')
        digits.remove_prefix(1); // from_chars takes a minus sign but no plus sign
    if (digits.empty() || (s[0] == '+' && digits[0] == '-'))
        return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && end == digits.data() + digits.size())
        return v >= lo && v <= hi ? std::optional<int64_t>(v) : std::nullopt;
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    // A fraction or an exponent: the value must be whole and within range (2^63 is not).
    const auto d = parseWholeDouble(s);
    if (!d || std::trunc(*d) != *d || *d < static_cast<double>(lo) || *d >= 9223372036854775808.0)
        return std::nullopt;
    const int64_t whole = static_cast<int64_t>(*d);
    if (whole < lo || whole > hi)
        return std::nullopt;
    return whole;
}

std::string elementName(std::u16string_view schemaName) {
    std::string name = pt::toUtf8(schemaName);
    if (name.empty())
        return {};
    for (unsigned char c : name)
        if (!validNameChar(c))
            return {};
    if (!validNameStart(static_cast<unsigned char>(name[0])))
        name.insert(name.begin(), '_');
    return name;
}

HRESULT CXMLHelper::LoadText(std::string_view text) {
    m_doc.reset();
    m_buffer.assign(text);
    return parseBuffer();
}

HRESULT CXMLHelper::parseBuffer() {
    // parse_ws_pcdata keeps texts made only of blanks (a caption of spaces), and without parse_eol
    // a carriage return inside a text survives (pugixml writes it raw). No DOCTYPE is processed and
    // pugixml never resolves external entities. Parsed in place: no second copy.
    constexpr unsigned kFlags = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
    pugi::xml_parse_result r =
        m_doc.load_buffer_inplace(m_buffer.data(), m_buffer.size(), kFlags, pugi::encoding_auto);
    if (!r) {
        m_doc.reset();
        m_buffer.clear();
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CXMLHelper::LoadFile(const std::string& utf8Path, int64_t maxBytes) {
    m_doc.reset();
    // O_NONBLOCK so that a FIFO or device named as a project cannot block the open; only regular
    // files are read.
    int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return S_FALSE;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return S_FALSE;
    std::string& data = m_buffer;
    try {
        data.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
        return S_FALSE;
    }
    data.resize(pt::readFully(fd, data.data(), data.size()));
    return parseBuffer();
}

HRESULT CXMLHelper::Create(const char* rootName) {
    m_doc.reset();
    pugi::xml_node decl = m_doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    if (!m_doc.append_child(rootName))
        return E_OUTOFMEMORY;
    return S_OK;
}

namespace {
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};
} // namespace

std::string CXMLHelper::SaveText() const {
    StringWriter w;
    m_doc.save(w, "\t", pugi::format_indent | pugi::format_no_declaration | pugi::format_save_file_text,
               pugi::encoding_utf8);
    // The declaration node is written by save() itself when present in the tree; format_no_declaration
    // only stops pugixml from adding its own.
    return w.out;
}

HRESULT CXMLHelper::SaveFile(const std::string& utf8Path, std::string* error) const {
    // A link is followed to the file it names, which is replaced in its own folder; a write-protected
    // file stays as it is; temporaries of killed saves are removed by the next one.
    const pt::files::Result r =
        pt::files::writeFile(utf8Path, SaveText(), {.kind = pt::files::WriteKind::Document});
    if (r)
        return S_OK;
    if (error)
        *error = r.message;
    if (r.error == EACCES || r.error == EPERM || r.error == EROFS)
        return E_WRITE_PROTECT;
    if (r.error == ENOSPC || r.error == EDQUOT)
        return E_DISK_FULL;
    return E_FAIL;
}

pugi::xml_node CXMLHelper::AppendChild(pugi::xml_node parent, const char* name, std::string_view text) {
    pugi::xml_node n = parent.append_child(name);
    if (n && !text.empty())
        n.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return n;
}

std::u16string CXMLHelper::Text16(pugi::xml_node node) { return pt::toUtf16(std::string_view(node.text().get())); }

void CXMLHelper::SetText(pugi::xml_node node, std::string_view text) {
    if (!text.empty())
        node.text().set(std::string(text).c_str());
}

} // namespace tavo
