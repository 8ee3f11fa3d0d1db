#include "material/tavo_material_ctrl.h"

#include <pugixml.hpp>

#include <climits>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "catalog_file.h"
#include "component/text.h"
#include "folders.h"
#include "sqlite_db.h"

using material::Connection;
using material::Statement;
using material::Transaction;

namespace {

TavoMaterialViewFactory g_viewFactory = nullptr;

// The controls made by this library that are alive, by their interface address (user-interface
// thread only). A pointer is only cast back to the class once it is known to be one of these.
std::unordered_set<const ITavoMaterialCtrl*>& liveControls() {
    static std::unordered_set<const ITavoMaterialCtrl*> live;
    return live;
}

std::u16string withSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

std::u16string pathText(const std::filesystem::path& p) { return pt::toUtf16(p.string()); }

std::u16string intText(int64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Group rows are read by column position: Id, F_MainID, F_Name, F_BuildIn.
void readGroup(const Statement& row, MaterialGroup& group) {
    group.id = row.columnInt(0);
    group.mainId = row.columnInt(1);
    group.name = row.columnText(2);
    group.buildIn = row.columnInt(3);
}

constexpr const char* kSelectGroup = "Select Id, F_MainID, F_Name, F_BuildIn From T_SUB_CATALOG";

// Columns 0-7 of a material row: id, name, built-in flag, group, file, digest, poster, description.
void readMaterial(const Statement& row, MaterialRecord& m) {
    m.id = row.columnInt(0);
    m.name = row.columnText(1);
    m.buildIn = row.columnInt(2);
    m.groupId = row.columnInt(3);
    m.file = row.columnText(4);
    m.digest = row.columnText(5);
    m.poster = row.columnText(6);
    m.description = row.columnText(7);
}

} // namespace

struct CTavoMaterialCtrl::Db {
    std::unique_ptr<Connection> conn;
    std::filesystem::path path;
    std::u16string notice;
    std::string lastError;

    // A statement on the open catalogue; empty (every use fails) without one.
    Statement prepare(std::string_view sql) {
        if (!conn)
            return {};
        Statement s = conn->prepare(sql);
        if (!s)
            lastError = conn->lastError();
        return s;
    }
    bool ok(const Statement& s) {
        if (s.failed() && conn)
            lastError = conn->lastError();
        return static_cast<bool>(s) && !s.failed();
    }
    // A single-value query that is -1 on failure and when the value is NULL or missing.
    int32_t scalarOrMinusOne(Statement s) {
        if (!s.next())
            return -1;
        // Max() of an empty table is one NULL row.
        return s.columnIsNull(0) ? -1 : s.columnInt(0);
    }
};

// ---------------------------------------------------------------------------------------------------
// Construction, paths and the windows

CTavoMaterialCtrl::Folders CTavoMaterialCtrl::DefaultFolders() {
    return {material::dataFolder(), material::userDataFolder() / "material.db",
            material::userCacheFolder() / "Material"};
}

void CTavoMaterialCtrl::SetViewFactory(TavoMaterialViewFactory factory) { g_viewFactory = factory; }

CTavoMaterialCtrl* CTavoMaterialCtrl::FromInterface(ITavoMaterialCtrl* ctrl) {
    return ctrl && liveControls().count(ctrl) ? static_cast<CTavoMaterialCtrl*>(ctrl) : nullptr;
}

CTavoMaterialCtrl::CTavoMaterialCtrl(Folders folders)
    : m_folders(std::move(folders)),
      m_baseFolder(withSlash(pathText(m_folders.dataFolder))),
      m_tempFolder(withSlash(pathText(m_folders.tempFolder))),
      m_audioPoster(pathText(m_folders.dataFolder / "Resource" / "Audio" / "Audio_Poster.jpg")),
      m_db(std::make_unique<Db>()) {
    m_db->path = m_folders.userCatalog;
    liveControls().insert(static_cast<ITavoMaterialCtrl*>(this));
    if (g_viewFactory) {
        m_videoView.reset(g_viewFactory(*this, 1));
        m_audioView.reset(g_viewFactory(*this, 2));
    }
}

CTavoMaterialCtrl::~CTavoMaterialCtrl() {
    // The windows may still read the catalogue while they go.
    m_videoView.reset();
    m_audioView.reset();
    CloseDatabase();
    liveControls().erase(static_cast<ITavoMaterialCtrl*>(this));
}

HRESULT CTavoMaterialCtrl::SetTextFile(const char16_t* path) {
    if (!path)
        return E_POINTER;
    m_textFile = path;
    return S_OK;
}

HRESULT CTavoMaterialCtrl::SetBaseFolder(const char16_t* path) {
    if (!path)
        return E_POINTER;
    m_baseFolder = path;
    return S_OK;
}

HRESULT CTavoMaterialCtrl::SetTempFolder(const char16_t* path) {
    if (!path)
        return E_POINTER;
    m_tempFolder = path;
    return S_OK;
}

HRESULT CTavoMaterialCtrl::SetAudioPoster(const char16_t* path) {
    if (!path)
        return E_POINTER;
    m_audioPoster = path;
    return S_OK;
}

HRESULT CTavoMaterialCtrl::GetVideoWnd(ITavoMaterialWnd** wnd) {
    if (!wnd)
        return E_POINTER;
    *wnd = m_videoView ? m_videoView->GetWnd() : nullptr;
    return *wnd ? S_OK : E_FAIL;
}

HRESULT CTavoMaterialCtrl::GetAudioWnd(ITavoMaterialWnd** wnd) {
    if (!wnd)
        return E_POINTER;
    *wnd = m_audioView ? m_audioView->GetWnd() : nullptr;
    return *wnd ? S_OK : E_FAIL;
}

HRESULT CTavoMaterialCtrl::SetPictavoCtrl(IPictavoCtrl* ctrl) {
    m_pictavoCtrl = ctrl;
    return S_OK;
}

void CTavoMaterialCtrl::tellViews(int32_t mainId, const MaterialRecord& material) {
    ITavoMaterialView* view = mainId == 1 ? m_videoView.get() : m_audioView.get();
    if (view)
        view->OnMaterialAdded(material);
}

// ---------------------------------------------------------------------------------------------------
// The catalogue file

bool CTavoMaterialCtrl::Open(std::u16string_view path) {
    CloseDatabase();
    namespace fs = std::filesystem;
    const fs::path delivered = m_folders.dataFolder / "Resource" / "material.db";
    fs::path target = path.empty() ? m_folders.userCatalog : fs::path(pt::toUtf8(path));
    std::error_code ec;
    if (fs::exists(target, ec) && fs::exists(delivered, ec) && fs::equivalent(target, delivered, ec))
        target = m_folders.userCatalog; // the shipped file stays as shipped
    m_db->path = target;

    auto opened = material::openCatalog(target, delivered);
    if (!opened.movedAside.empty()) {
        std::fprintf(stderr, "pictavo: the material catalogue %s could not be used (%s); it was moved to %s\n",
                     target.c_str(), opened.problem.c_str(), opened.movedAside.c_str());
        m_db->notice = u"The material library could not be read, so it was replaced by a fresh copy "
                       u"with the built-in materials. The damaged file was kept as " +
                       pathText(opened.movedAside) + u".";
    }
    if (!opened.connection) {
        m_db->lastError = opened.problem;
        std::fprintf(stderr, "pictavo: cannot open the material catalogue %s: %s\n", target.c_str(),
                     opened.problem.c_str());
        return false;
    }
    m_db->conn = std::move(opened.connection);
    return true;
}

void CTavoMaterialCtrl::CloseDatabase() { m_db->conn.reset(); }

bool CTavoMaterialCtrl::IsOpen() const { return m_db->conn != nullptr; }

std::filesystem::path CTavoMaterialCtrl::DatabasePath() const { return m_db->path; }

std::u16string CTavoMaterialCtrl::TakeCatalogNotice() { return std::exchange(m_db->notice, {}); }

std::string CTavoMaterialCtrl::LastError() const { return m_db->lastError; }

// ---------------------------------------------------------------------------------------------------
// Groups

bool CTavoMaterialCtrl::AddGroup(MaterialGroup& group) {
    if (group.mainId != 1 && group.mainId != 2)
        return false;
    Statement s = m_db->prepare("Insert Into T_SUB_CATALOG (F_MainID, F_Name, F_BuildIn) VALUES(?1, ?2, ?3)");
    s.bind(1, group.mainId).bind(2, std::u16string_view(group.name)).bind(3, group.buildIn);
    if (!s.run() || !m_db->ok(s))
        return false;
    group.id = static_cast<int32_t>(m_db->conn->lastInsertId());
    return true;
}

bool CTavoMaterialCtrl::DeleteGroup(int32_t id) {
    if (IsBuiltInGroup(id) != 0)
        return false;
    if (!m_db->conn)
        return false;
    Transaction t(*m_db->conn);
    if (!t.started() || !DeleteGroupMaterials(id))
        return false;
    Statement s = m_db->prepare("Delete From T_SUB_CATALOG Where Id = ?1");
    s.bind(1, id);
    if (!s.run() || !m_db->ok(s))
        return false;
    return t.commit();
}

bool CTavoMaterialCtrl::RenameGroup(std::u16string_view name, int32_t id) {
    if (IsBuiltInGroup(id) != 0)
        return false;
    Statement s = m_db->prepare("Update T_SUB_CATALOG Set F_Name = ?1 Where Id = ?2");
    s.bind(1, name).bind(2, id);
    return s.run() && m_db->ok(s);
}

bool CTavoMaterialCtrl::GetGroup(int32_t id, MaterialGroup& group) {
    Statement s = m_db->prepare(std::string(kSelectGroup) + " Where Id = ?1");
    s.bind(1, id);
    while (s.next())
        readGroup(s, group);
    return m_db->ok(s);
}

bool CTavoMaterialCtrl::ListGroups(int32_t mainId, std::vector<MaterialGroup>& groups) {
    groups.clear();
    if (mainId != 1 && mainId != 2)
        mainId = -1;
    Statement s = m_db->prepare(std::string(kSelectGroup) + " Where F_MainId = ?1 Order By Id");
    s.bind(1, mainId);
    while (s.next())
        readGroup(s, groups.emplace_back());
    return m_db->ok(s);
}

int32_t CTavoMaterialCtrl::GetMaxGroupId() {
    return m_db->scalarOrMinusOne(m_db->prepare("Select Max(Id) from T_SUB_CATALOG"));
}

bool CTavoMaterialCtrl::GroupNameExists(std::u16string_view name) {
    // The name is the LIKE pattern on purpose: its '%' and '_' match as wildcards, but as a bound
    // value it can never change the statement.
    Statement s = m_db->prepare("Select Id From T_SUB_CATALOG Where F_Name Like ?1");
    s.bind(1, name);
    return s.next();
}

int32_t CTavoMaterialCtrl::IsBuiltInGroup(int32_t id) {
    Statement s = m_db->prepare("Select F_BuildIn From T_SUB_CATALOG Where Id = ?1");
    s.bind(1, id);
    int32_t flag = -1;
    while (s.next())
        flag = s.columnInt(0);
    return m_db->ok(s) ? flag : 0;
}

bool CTavoMaterialCtrl::MakeNewGroupName(std::u16string& name) {
    std::u16string stem = m_textFile.empty() ? std::u16string() : LookupText(u"NewGroup");
    if (stem.empty())
        stem = u"New Group";
    for (int64_t n = 0; n <= INT32_MAX; ++n) {
        const std::u16string candidate = stem + intText(n);
        Statement s = m_db->prepare("Select F_Name From T_SUB_CATALOG Where F_Name Like ?1");
        if (!s)
            return false;
        s.bind(1, std::u16string_view(candidate));
        const bool taken = s.next();
        if (!m_db->ok(s))
            return false;
        if (!taken) {
            name = candidate;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Materials

bool CTavoMaterialCtrl::AddMaterial(MaterialRecord& material) {
    if (!m_db->conn)
        return false;
    // The three rows go in together or not at all: a material without its link or attributes
    // would be counted but never listed.
    Transaction t(*m_db->conn);
    if (!t.started())
        return false;
    Statement s = m_db->prepare("Insert Into T_MATERIAL (F_Name, F_BuildIn) VALUES(?1, ?2)");
    s.bind(1, std::u16string_view(material.name)).bind(2, material.buildIn);
    if (!s.run() || !m_db->ok(s))
        return false;
    const int64_t id = m_db->conn->lastInsertId();
    if (id > INT32_MAX)
        return false;

    s = m_db->prepare("Insert Into T_MATERIAL_CATALOG (F_CatalogID, F_MaterialId) VALUES(?1, ?2)");
    s.bind(1, material.groupId).bind(2, id);
    if (!s.run() || !m_db->ok(s))
        return false;

    s = m_db->prepare("Insert Into T_MATERIAL_ATTRIBUTE (F_MaterialId, F_File, F_MD5, F_Snapshot, F_Poster, "
                      "F_MaterialInfo) VALUES(?1, ?2, ?3, '', ?4, ?5)");
    s.bind(1, id)
        .bind(2, std::u16string_view(material.file))
        .bind(3, std::u16string_view(material.digest))
        .bind(4, std::u16string_view(material.poster))
        .bind(5, std::u16string_view(material.description));
    if (!s.run() || !m_db->ok(s) || !t.commit())
        return false;
    material.id = static_cast<int32_t>(id);
    return true;
}

bool CTavoMaterialCtrl::DeleteMaterial(int32_t id) {
    if (!m_db->conn)
        return false;
    Transaction t(*m_db->conn);
    if (!t.started())
        return false;
    for (const char* sql : {"Delete From T_MATERIAL Where Id = ?1",
                            "Delete From T_MATERIAL_CATALOG Where F_MaterialId = ?1",
                            "Delete From T_MATERIAL_ATTRIBUTE Where F_MaterialId = ?1"}) {
        Statement s = m_db->prepare(sql);
        s.bind(1, id);
        if (!s.run() || !m_db->ok(s))
            return false;
    }
    return t.commit();
}

bool CTavoMaterialCtrl::DeleteGroupMaterials(int32_t groupId) {
    if (!m_db->conn)
        return false;
    Transaction t(*m_db->conn);
    if (!t.started())
        return false;
    std::vector<int32_t> ids;
    {
        Statement s = m_db->prepare("Select F_MaterialId From T_MATERIAL_CATALOG Where F_CatalogId = ?1");
        s.bind(1, groupId);
        while (s.next())
            ids.push_back(s.columnInt(0));
        if (!m_db->ok(s))
            return false;
    }
    for (int32_t id : ids)
        if (!DeleteMaterial(id))
            return false;
    return t.commit();
}

bool CTavoMaterialCtrl::SetPoster(std::u16string_view path, int32_t materialId) {
    Statement s = m_db->prepare("Update T_MATERIAL_ATTRIBUTE Set F_Poster = ?1 Where F_MaterialId = ?2");
    s.bind(1, path).bind(2, materialId);
    return s.run() && m_db->ok(s);
}

bool CTavoMaterialCtrl::SetSnapshot(std::u16string_view path, int32_t materialId) {
    Statement s = m_db->prepare("Update T_MATERIAL_ATTRIBUTE Set F_Snapshot = ?1 Where F_MaterialId = ?2");
    s.bind(1, path).bind(2, materialId);
    return s.run() && m_db->ok(s);
}

int32_t CTavoMaterialCtrl::CountMaterials(int32_t groupId) {
    Statement s = m_db->prepare("Select count(*) From T_MATERIAL_CATALOG where F_CatalogId = ?1");
    s.bind(1, groupId);
    return s.next() ? s.columnInt(0) : 0;
}

bool CTavoMaterialCtrl::GetMaterial(int32_t id, MaterialRecord& material) {
    Statement s = m_db->prepare(
        "SELECT a.Id, a.F_Name, a.F_BuildIn, b.F_CatalogId, c.F_File, c.F_MD5, c.F_Poster, c.F_MaterialInfo, "
        "c.F_Snapshot FROM T_MATERIAL a, T_MATERIAL_CATALOG b , T_MATERIAL_ATTRIBUTE c, T_SUB_CATALOG d "
        "WHERE a.Id = b.F_MaterialId AND a.Id = c.F_MaterialId AND b.F_CatalogId = d.Id AND a.Id = ?1");
    s.bind(1, id);
    while (s.next()) {
        readMaterial(s, material);
        material.snapshot = s.columnText(8);
    }
    return m_db->ok(s);
}

bool CTavoMaterialCtrl::ListMaterials(int32_t groupId, std::vector<MaterialRecord>& materials) {
    materials.clear();
    Statement s = m_db->prepare(
        "Select x.Id, x.F_Name, x.F_BuildIn, y.F_CatalogId, z.F_File, z.F_MD5, z.F_Poster, z.F_MaterialInfo "
        "From T_MATERIAL x, T_MATERIAL_CATALOG y, T_MATERIAL_ATTRIBUTE z Where x.Id = y.F_MaterialId And "
        "x.Id = z.F_MaterialId And y.F_CatalogId = ?1 Group by x.Id");
    s.bind(1, groupId);
    while (s.next())
        readMaterial(s, materials.emplace_back());
    return m_db->ok(s);
}

int32_t CTavoMaterialCtrl::FindMaterialId(int32_t groupId, std::u16string_view file) {
    Statement s = m_db->prepare("Select x.F_MaterialId From T_MATERIAL_CATALOG x, T_MATERIAL_ATTRIBUTE y Where "
                                "x.F_CatalogId = ?1 And x.F_MaterialId = y.F_MaterialId And y.F_File = ?2");
    s.bind(1, groupId).bind(2, file);
    return s.next() ? s.columnInt(0) : -1;
}

int32_t CTavoMaterialCtrl::GetMaxMaterialId() {
    return m_db->scalarOrMinusOne(m_db->prepare("Select Max(Id) from T_MATERIAL"));
}

bool CTavoMaterialCtrl::MaterialExists(int32_t groupId, std::u16string_view file) {
    Statement s = m_db->prepare("Select Count(*) From T_MATERIAL_ATTRIBUTE x, T_MATERIAL_CATALOG y Where "
                                "x.F_MaterialId = y.F_MaterialId And y.F_CatalogID = ?1 And x.F_File = ?2");
    if (!s)
        return false;
    s.bind(1, groupId).bind(2, file);
    // A query that yields nothing counts as "present", so a doubtful file is never added twice.
    return s.next() ? s.columnInt(0) != 0 : true;
}

bool CTavoMaterialCtrl::CopyMaterial(int32_t id, int32_t targetGroupId, int32_t* newId) {
    if (!m_db->conn)
        return false;
    Transaction t(*m_db->conn);
    if (!t.started())
        return false;
    MaterialRecord material;
    if (!GetMaterial(id, material) || material.id != id)
        return false;
    if (MaterialExists(targetGroupId, material.file))
        return false;
    material.groupId = targetGroupId;
    material.snapshot.clear();
    if (!AddMaterial(material) || !t.commit())
        return false;
    if (newId)
        *newId = material.id;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Texts and paths

std::u16string CTavoMaterialCtrl::LookupText(std::u16string_view key) const { return LookupTextIn(m_textFile, key); }

std::u16string CTavoMaterialCtrl::LookupTextIn(std::u16string_view file, std::u16string_view key) {
    if (file.empty() || key.empty())
        return {};
    pugi::xml_document doc;
    if (!doc.load_file(pt::toUtf8(file).c_str(), pugi::parse_default | pugi::parse_ws_pcdata))
        return {};
    pugi::xpath_node found;
    try {
        found = doc.document_element().select_node(pt::toUtf8(key).c_str());
    } catch (const std::exception&) { // a key that is no XPath expression names nothing
        return {};
    }
    if (found.attribute())
        return pt::toUtf16(found.attribute().value());
    std::string text;
    // The node's text: every piece of character data below it, in document order.
    struct Collect : pugi::xml_tree_walker {
        std::string* out;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
                *out += node.value();
            return true;
        }
    } walker;
    walker.out = &text;
    pugi::xml_node node = found.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        text = node.value();
    else if (node)
        node.traverse(walker);
    return pt::toUtf16(text);
}

std::u16string CTavoMaterialCtrl::ResolvePath(const MaterialRecord& material, std::u16string_view stored) const {
    if (material.buildIn != 0)
        return m_baseFolder + std::u16string(stored);
    return std::u16string(stored);
}

std::unique_ptr<CTavoMaterialInfo> CTavoMaterialCtrl::MakeMaterialInfo(int32_t materialId) {
    MaterialRecord m;
    if (!GetMaterial(materialId, m) || m.id != materialId)
        return nullptr;
    return std::make_unique<CTavoMaterialInfo>(m.groupId, m.id, ResolvePath(m, m.file), ResolvePath(m, m.poster),
                                               m.description);
}

// ---------------------------------------------------------------------------------------------------
// The drag item

CTavoMaterialInfo::CTavoMaterialInfo(int32_t groupId, int32_t materialId, std::u16string file,
                                     std::u16string poster, std::u16string description)
    : m_groupId(groupId), m_materialId(materialId), m_file(std::move(file)), m_poster(std::move(poster)),
      m_description(std::move(description)) {}

int32_t CTavoMaterialInfo::GetGroupId() { return m_groupId; }
int32_t CTavoMaterialInfo::GetMaterialId() { return m_materialId; }
const char16_t* CTavoMaterialInfo::GetFilePath() { return m_file.c_str(); }
const char16_t* CTavoMaterialInfo::GetPosterPath() { return m_poster.c_str(); }
const char16_t* CTavoMaterialInfo::GetThumbnailPath() { return m_poster.c_str(); }
const char16_t* CTavoMaterialInfo::GetDescription() { return m_description.c_str(); }
