#include "project_file.h"

#include "component/text.h"
#include "data/tavo_data.h"
#include "xml_helper.h"

#include <filesystem>
#include <utility>

namespace tavo {
namespace {

// ---------------- saving ----------------

void appendText(pugi::xml_node parent, const char* name, const std::u16string& value) {
    CXMLHelper::AppendChild(parent, name, pt::toUtf8(value));
}

void writeParams(pugi::xml_node parent, CTavoParams& params) {
    pugi::xml_node node = parent.append_child("Params");
    if (!params.ResetEnum())
        return;
    const char16_t* name = nullptr;
    int32_t type = 0;
    const void* value = nullptr;
    while (params.Next(&name, &type, &value) == S_OK) {
        pugi::xml_node p = node.append_child("Param");
        p.append_attribute("name").set_value(pt::toUtf8(name).c_str());
        p.append_attribute("type").set_value(formatLong(type).c_str());
        std::string text;
        switch (type) {
        case kTavoTypeString: text = pt::toUtf8(static_cast<const char16_t*>(value)); break;
        case kTavoTypeLong: text = formatLong(*static_cast<const int32_t*>(value)); break;
        case kTavoTypeULong: text = formatULong(*static_cast<const uint32_t*>(value)); break;
        case kTavoTypeInt64: text = formatInt64(*static_cast<const int64_t*>(value)); break;
        case kTavoTypeDouble: text = formatDouble(*static_cast<const double*>(value)); break;
        default: break;
        }
        p.append_attribute("value").set_value(text.c_str());
    }
}

pugi::xml_node appendItem(pugi::xml_node parent, const char* tag, uint32_t media) {
    pugi::xml_node n = parent.append_child(tag);
    n.append_attribute("media").set_value(formatULong(media).c_str());
    return n;
}

template <class Group>
void writeLinearGroup(pugi::xml_node node, Group& group) {
    for (const auto& track : group.tracks()) {
        pugi::xml_node t = node.append_child("Track");
        t.append_attribute("level").set_value(formatULong(track->level()).c_str());
        for (const auto& clip : track->clips())
            clip->WriteBag(appendItem(t, "Clip", clip->mediaKind()));
    }
}

// Splits the file name (without folder and extension) off a path.
std::u16string fileTitle(const std::u16string& path) {
    size_t slash = path.rfind(u'/');
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind(u'.');
    return dot == std::u16string::npos ? file : file.substr(0, dot);
}

// ---------------- loading ----------------

void readText(pugi::xml_node parent, const char* name, std::u16string& value) {
    if (pugi::xml_node n = parent.child(name))
        value = CXMLHelper::Text16(n);
}

uint32_t readUnsignedAttribute(pugi::xml_node n, const char* name, uint32_t fallback) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        return fallback;
    return parseULong(a.value()).value_or(fallback);
}

void readParams(pugi::xml_node parent, CTavoParams& params) {
    pugi::xml_node node = parent.child("Params");
    if (!node)
        return;
    for (pugi::xml_node p = node.child("Param"); p; p = p.next_sibling("Param")) {
        const std::u16string name = pt::toUtf16(std::string_view(p.attribute("name").value()));
        const auto type = parseLong(p.attribute("type").value());
        const std::string_view value = p.attribute("value").value();
        if (!type)
            continue;
        switch (*type) {
        case kTavoTypeString: params.SetString(name.c_str(), pt::toUtf16(value).c_str()); break;
        case kTavoTypeLong:
            if (auto v = parseLong(value)) params.SetLong(name.c_str(), *v);
            break;
        case kTavoTypeULong:
            if (auto v = parseULong(value)) params.SetULong(name.c_str(), *v);
            break;
        case kTavoTypeInt64:
            if (auto v = parseInt64(value)) params.SetInt64(name.c_str(), *v);
            break;
        case kTavoTypeDouble:
            if (auto v = parseDouble(value)) params.SetDouble(name.c_str(), *v);
            break;
        default: break; // unknown type codes are skipped
        }
    }
}

// The first number of the document that could not be read whole, with the item that holds it.
thread_local std::string g_loadProblem;

void checkRead(const CPtDataPropertyBag& bag, const char* what, size_t index, uint32_t trackLevel) {
    if (bag.readProblem().empty() || !g_loadProblem.empty())
        return;
    g_loadProblem = std::string(what) + " " + std::to_string(index + 1) + " of track " +
                    std::to_string(trackLevel + 1) + ": " + bag.readProblem();
}

HRESULT readVideoGroup(pugi::xml_node node, CTavoVideoGroup& group) {
    if (pugi::xml_node bg = node.child("Background")) {
        CTavoVideoBackground& b = group.background();
        if (pugi::xml_node id = bg.child("Id"))
            b.SetID(CXMLHelper::Text16(id).c_str());
        if (pugi::xml_node file = bg.child("File"))
            b.SetFile(CXMLHelper::Text16(file).c_str());
    }
    HRESULT hr = S_FALSE;
    for (pugi::xml_node t = node.child("Track"); t; t = t.next_sibling("Track")) {
        CTavoVideoTrack* track = group.addTrack();
        track->setLevel(readUnsignedAttribute(t, "level", 0));
        size_t index = 0;
        for (pugi::xml_node c = t.child("Clip"); c; c = c.next_sibling("Clip"), ++index) {
            auto clip = std::make_unique<CTavoVideoClip>(track, readUnsignedAttribute(c, "media", 0));
            clip->ReadBag(c);
            checkRead(*clip, "video clip", index, track->level());
            track->appendLoadedClip(std::move(clip));
        }
        index = 0;
        for (pugi::xml_node c = t.child("Trans"); c; c = c.next_sibling("Trans"), ++index) {
            auto trans = std::make_unique<CTavoVideoTrans>(track);
            trans->ReadBag(c);
            checkRead(*trans, "transition", index, track->level());
            trans->params().Clear();
            readParams(c, trans->params());
            track->appendLoadedTrans(std::move(trans));
        }
        track->finishLoading();
        hr = S_OK;
    }
    return hr;
}

template <class Group>
HRESULT readLinearGroup(pugi::xml_node node, Group& group, uint32_t ownMedia) {
    HRESULT hr = S_FALSE;
    for (pugi::xml_node t = node.child("Track"); t; t = t.next_sibling("Track")) {
        auto* track = group.addTrack();
        track->setLevel(readUnsignedAttribute(t, "level", 0));
        size_t index = 0;
        for (pugi::xml_node c = t.child("Clip"); c; c = c.next_sibling("Clip"), ++index) {
            using Clip = typename std::remove_reference_t<decltype(*track->clips().front())>;
            auto clip = std::make_unique<Clip>(track, readUnsignedAttribute(c, "media", ownMedia));
            clip->ReadBag(c);
            checkRead(*clip, ownMedia == kTavoMediaText ? "text clip" : "audio clip", index, track->level());
            track->appendLoadedClip(std::move(clip));
        }
        track->finishLoading();
        hr = S_OK;
    }
    return hr;
}

// A media path written relative to the project (a project moved with its media, or written by
// hand) names a file beside the project file, wherever the program runs from.
void resolveRelativeMedia(pugi::xml_node root, const std::filesystem::path& folder) {
    auto resolve = [&folder](pugi::xml_node node) {
        const std::string text = node.text().get();
        if (!text.empty() && text.front() != '/')
            node.text().set((folder / text).lexically_normal().string().c_str());
    };
    if (pugi::xml_node video = root.child("Video")) {
        if (pugi::xml_node file = video.child("Background").child("File"))
            resolve(file);
    }
    for (const char* group : {"Video", "Text", "Audio"})
        for (pugi::xml_node t = root.child(group).child("Track"); t; t = t.next_sibling("Track"))
            for (pugi::xml_node c = t.child("Clip"); c; c = c.next_sibling("Clip")) {
                if (pugi::xml_node file = c.child("Source").child("File"))
                    resolve(file);
                if (pugi::xml_node texture = c.child("Foreground").child("Texture"))
                    resolve(texture);
            }
}

} // namespace

namespace {

// The document of a project as it stands (its name and location included).
HRESULT buildDocument(CPictavoProject& project, CXMLHelper& xml) {
    HRESULT hr = xml.Create("Pictavo");
    if (FAILED(hr))
        return hr;
    pugi::xml_node root = xml.Root();
    appendText(root, "Version", project.version());
    appendText(root, "Id", project.id());
    appendText(root, "Name", project.name());
    appendText(root, "Location", project.location());
    // Written only when on: a file without it keeps the music running, as files made before it.
    if (project.musicEndsWithPictures())
        root.append_child("MusicEndsWithPictures").text().set("1");

    pugi::xml_node video = root.append_child("Video");
    pugi::xml_node bg = video.append_child("Background");
    CTavoVideoBackground& background = project.video().background();
    appendText(bg, "Id", background.GetID());
    appendText(bg, "File", background.GetFile());
    for (const auto& track : project.video().tracks()) {
        pugi::xml_node t = video.append_child("Track");
        t.append_attribute("level").set_value(formatULong(track->level()).c_str());
        for (const auto& clip : track->clips())
            clip->WriteBag(appendItem(t, "Clip", clip->mediaKind()));
        for (const auto& trans : track->transitions()) {
            pugi::xml_node n = appendItem(t, "Trans", trans->mediaKind());
            trans->WriteBag(n);
            writeParams(n, trans->params());
        }
    }
    writeLinearGroup(root.append_child("Text"), project.text());
    writeLinearGroup(root.append_child("Audio"), project.audio());
    return S_OK;
}

// Fills a fresh project from a parsed document; relative media paths are taken from mediaBase
// (empty: left as they are).
// Whether elements nest deeper than any project does (a project nests about ten deep): such a
// document is no project, and it is refused before anything is read from it.
bool nestedTooDeep(pugi::xml_node root) {
    constexpr int kMaxDepth = 64;
    int depth = 0;
    // Walks the tree without recursion: a hostile file may nest a hundred thousand deep.
    for (pugi::xml_node n = root;;) {
        if (pugi::xml_node child = n.first_child()) {
            if (++depth > kMaxDepth)
                return true;
            n = child;
            continue;
        }
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root)
            break;
        n = n.next_sibling();
    }
    return false;
}

HRESULT readDocument(CPictavoProject& project, CXMLHelper& xml, const std::filesystem::path& mediaBase) {
    pugi::xml_node root = xml.Root();
    if (!root || nestedTooDeep(root))
        return S_FALSE;
    if (!mediaBase.empty())
        resolveRelativeMedia(root, mediaBase);

    readText(root, "Version", project.version());
    readText(root, "Id", project.id());
    readText(root, "Name", project.name());
    readText(root, "Location", project.location());
    if (project.id().empty())
        project.id() = newId();
    const pugi::xml_node music = root.child("MusicEndsWithPictures");
    project.musicEndsWithPictures() = music && parseULong(music.text().get()).value_or(0) != 0 ? 1 : 0;

    HRESULT hr = S_OK;
    if (pugi::xml_node n = root.child("Video"))
        hr = readVideoGroup(n, project.video());
    if (pugi::xml_node n = root.child("Text"))
        hr = readLinearGroup(n, project.text(), kTavoMediaText);
    if (pugi::xml_node n = root.child("Audio"))
        hr = readLinearGroup(n, project.audio(), kTavoMediaAudio);
    return hr;
}

} // namespace

HRESULT SaveProjectFile(CPictavoProject& project, const std::u16string& path) {
    std::u16string name = std::exchange(project.name(), fileTitle(path));
    std::u16string location = std::exchange(project.location(), path);
    const HRESULT hr = SaveProjectCopy(project, path);
    if (FAILED(hr)) {
        // A failed save leaves the project where it was, as well as the file.
        project.name() = std::move(name);
        project.location() = std::move(location);
    }
    return hr;
}

HRESULT SaveProjectCopy(CPictavoProject& project, const std::u16string& path) {
    try {
        CXMLHelper xml;
        if (HRESULT hr = buildDocument(project, xml); FAILED(hr))
            return hr;
        return xml.SaveFile(pt::toUtf8(path));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SaveProjectText(CPictavoProject& project, std::string& text) {
    try {
        CXMLHelper xml;
        if (HRESULT hr = buildDocument(project, xml); FAILED(hr))
            return hr;
        text = xml.SaveText();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Reads the document into a scratch project first: a number that cannot be read whole refuses the
// whole file (S_FALSE, the project left empty) and is named by LastLoadProblem().
HRESULT readWhole(CPictavoProject& project, CXMLHelper& xml, const std::filesystem::path& mediaBase) {
    g_loadProblem.clear();
    {
        CPictavoProject probe;
        readDocument(probe, xml, mediaBase);
    }
    if (!g_loadProblem.empty())
        return S_FALSE;
    return readDocument(project, xml, mediaBase);
}

const std::string& LastLoadProblem() {
    return g_loadProblem;
}

HRESULT LoadProjectText(CPictavoProject& project, std::string_view text) {
    g_loadProblem.clear();
    try {
        CXMLHelper xml;
        HRESULT hr = xml.LoadText(text);
        if (FAILED(hr))
            return hr;
        if (hr != S_OK)
            return S_FALSE;
        return readWhole(project, xml, {});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadProjectFile(CPictavoProject& project, const std::u16string& path) {
    g_loadProblem.clear();
    try {
        CXMLHelper xml;
        const std::string file = pt::toUtf8(path);
        HRESULT hr = xml.LoadFile(file, kTavoMaxProjectFileBytes);
        if (FAILED(hr))
            return hr;
        if (hr != S_OK)
            return S_FALSE;
        return readWhole(project, xml, std::filesystem::absolute(std::filesystem::path(file)).parent_path());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace tavo
