// Property bags and the schema library over a small schema of our own (written at start-up into a
// scratch folder and loaded as the video clip schema): access rights, value types, observers, the
// XML form of a bag, and the schema tree's lookups.
#include <vector>

#include "test_util.h"

using namespace tavotest;

namespace {

// The schema tests rely on several odd entries: "Other" is an unknown element and must add
// nothing; "Capital" has value="Long", which does not match the lower-case type keywords; the two
// "Start" properties are told apart only by their groups; Quiet and Loud differ only in B's
// display text ("yes" against "true"); and "3DGrid" begins with a digit, so it cannot be an XML
// element name as it stands.
const char* const kSchema = R"(<?xml version="1.0" encoding="utf-8"?>
<Schema>
  <!-- comments and unknown elements are ignored -->
  <Other name="Ignored" value="long" access="all"/>
  <Property name="Id" value="string" access="read" display="false"/>
  <Group name="Time">
    <Group name="Render">
      <Property name="Start" value="int64" access="all" display="true"><Input type="time"/></Property>
      <Property name="Duration" value="int64" access="all" display="true"/>
    </Group>
    <Group name="Trim">
      <Property name="Start" value="int64" access="all"/>
      <Property name="End" value="int64" access="all"/>
    </Group>
  </Group>
  <Property name="Count" value="ulong" access="all" display="true"><Input type="spin"/></Property>
  <Property name="WriteOnly" value="long" access="write" display="true"/>
  <Property name="Hidden" value="long" access="none"/>
  <Property name="Capital" value="Long" access="all"/>
  <Property name="Ratio" value="double" access="all"><Input/></Property>
  <Property name="Title" value="string" access="all"><Input type="Font"/></Property>
  <Group name="Quiet">
    <Property name="A" value="long" access="all" display="false"/>
    <Property name="B" value="long" access="all" display="yes"/>
  </Group>
  <Group name="Loud">
    <Property name="A" value="long" access="all" display="false"/>
    <Property name="B" value="long" access="all" display="true"/>
  </Group>
  <Group name="VisualEffect">
    <Group name="3DGrid">
      <Property name="size" value="long" access="all"/>
    </Group>
  </Group>
</Schema>
)";

// Runs once around the whole test program: SetUp before the first test, TearDown after the last.
// Every fixture therefore shares the schema trees loaded here.
class BagEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The file name vclip.ptdt.xml is what makes this schema the video clip schema. The folder
        // is passed with a trailing slash, in the same form as the shipped folder.
        auto dir = scratchDir("bag-schema");
        writeFile(dir / "vclip.ptdt.xml", kSchema);
        ASSERT_EQ(LoadTavoDataInfoLib(u16(dir.string() + "/").c_str()), S_OK);
        // A second load keeps the trees already loaded.
        ASSERT_EQ(LoadTavoDataInfoLib(shippedSchemaFolder().c_str()), S_OK);
    }
    // Unloading once here matches the two loads in SetUp. A test that unloaded the library itself
    // would leave later tests without a schema.
    void TearDown() override { EXPECT_EQ(UnloadTavoDataInfoLib(), S_OK); }
};
// gtest takes ownership of the environment. The variable exists only so the registration runs
// during static initialisation, before main.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new BagEnvironment);

// Logs each notification as "<what> <path>". Changing callbacks return veto, so a test can make a
// change fail. Changed and path-event callbacks always return S_OK.
struct Recorder : IPtDataPropertyEventNotify {
    std::vector<std::string> log;
    HRESULT veto = S_OK;
    // The path is narrowed code unit by code unit. This is enough for the ASCII paths used here.
    void add(const char* what, const char16_t* path) {
        std::u16string p(path);
        log.push_back(std::string(what) + " " + std::string(p.begin(), p.end()));
    }
    HRESULT OnPathEventA(const char16_t* p) override { return add("A", p), S_OK; }
    HRESULT OnPathEventB(const char16_t* p) override { return add("B", p), S_OK; }
    HRESULT OnStringChanging(const char16_t* p, const char16_t*) override { return add("changing", p), veto; }
    HRESULT OnLongChanging(const char16_t* p, int32_t) override { return add("changing", p), veto; }
    HRESULT OnULongChanging(const char16_t* p, uint32_t) override { return add("changing", p), veto; }
    HRESULT OnInt64Changing(const char16_t* p, int64_t) override { return add("changing", p), veto; }
    HRESULT OnDoubleChanging(const char16_t* p, double) override { return add("changing", p), veto; }
    HRESULT OnStringChanged(const char16_t* p, const char16_t*) override { return add("changed", p), S_OK; }
    HRESULT OnLongChanged(const char16_t* p, int32_t) override { return add("changed", p), S_OK; }
    HRESULT OnULongChanged(const char16_t* p, uint32_t) override { return add("changed", p), S_OK; }
    HRESULT OnInt64Changed(const char16_t* p, int64_t) override { return add("changed", p), S_OK; }
    HRESULT OnDoubleChanged(const char16_t* p, double) override { return add("changed", p), S_OK; }
};

// Each test gets a fresh project holding one inserted video clip. bag is that clip's property bag,
// so values set in one test never reach another.
struct BagFixture : ::testing::Test {
    ProjectHolder p{templateProject(1, 0, 0)};
    ITavoVideoClip* clip = nullptr;
    IPtDataPropertyBag* bag = nullptr;
    void SetUp() override {
        auto v = videoInfo(10 * kSec);
        auto d = transDesc(kSec);
        ASSERT_EQ(p.videoTrack()->InsertVideoClip(-1, u"a.mp4", &v, nullptr, &d, nullptr, &clip), S_OK);
        bag = clip->GetPropertyBag();
    }
    // Saves the whole project into a scratch folder named after the caller and returns the file's
    // text, which tests search for exact element strings.
    std::string saveAndRead(const std::string& name) {
        auto file = scratchDir(name) / "p.ptprj";
        EXPECT_EQ(SaveTavoProject(p.project, u16(file.string()).c_str()), S_OK);
        return readFile(file);
    }
};

} // namespace

// Getters and setters must match the schema type exactly. /Count is ulong, so SetLong fails and
// leaves the value at 7.
TEST_F(BagFixture, ValueTypesAreStrict) {
    EXPECT_EQ(bag->SetULong(u"/Count", 7), S_OK);
    EXPECT_EQ(bag->SetLong(u"/Count", 9), E_FAIL);
    uint32_t count = 0;
    EXPECT_EQ(bag->GetULong(u"/Count", &count), S_OK);
    EXPECT_EQ(count, 7u);
    int32_t l = 0;
    EXPECT_EQ(bag->GetLong(u"/Count", &l), E_FAIL);
    // value="Long" is not a type name: the property exists but holds no value.
    EXPECT_EQ(bag->SetLong(u"/Capital", 1), E_FAIL);
    EXPECT_EQ(bag->GetLong(u"/Capital", &l), E_FAIL);
}

// The bag separates a path that names no property, which gives E_INVALIDARG, from one that runs on
// below a property, which gives E_FAIL.
TEST_F(BagFixture, PathResults) {
    struct Case {
        const char16_t* path;
        HRESULT want;
    };
    const Case cases[] = {
        {u"/Time/Render/Start", S_OK},
        {u"/Time/Render", E_INVALIDARG},           // a group
        {u"/Time/Nope/Start", E_INVALIDARG},       // names no child
        {u"/Time/Render/Start/More", E_FAIL},      // runs on below a property
        {u"/Nothing", E_INVALIDARG},
        {u"", E_INVALIDARG},
        {u"/Other", E_INVALIDARG},                 // unknown element names in the file add nothing
    };
    // The path is streamed into the failure message so that a failing row can be identified.
    for (const Case& c : cases) {
        int64_t v = 0;
        std::u16string p(c.path);
        EXPECT_EQ(bag->GetInt64(c.path, &v), c.want) << std::string(p.begin(), p.end());
    }
    int64_t v;
    // A null path or a null output pointer gives E_POINTER rather than a path error.
    EXPECT_EQ(bag->GetInt64(nullptr, &v), E_POINTER);
    EXPECT_EQ(bag->GetInt64(u"/Time/Render/Start", nullptr), E_POINTER);
    EXPECT_EQ(bag->SetString(u"/Title", nullptr), E_POINTER);
    HRESULT hr = S_OK;
    // The ...Value getters return the value directly and report the HRESULT through an optional
    // pointer.
    bag->GetInt64Value(u"/Time/Render", &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(bag->GetInt64Value(u"/Time/Render/Start", nullptr), 0) << "a null result pointer is allowed";
}

// Rights only govern Get and Set through the bag. Saving writes every property, including the
// write-only one and the one without rights, and loading reads them back.
TEST_F(BagFixture, AccessRightsBindTheInterfaceButNotTheFile) {
    int32_t v = 0;
    EXPECT_EQ(bag->SetLong(u"/WriteOnly", 5), S_OK);
    EXPECT_EQ(bag->GetLong(u"/WriteOnly", &v), E_FAIL);
    EXPECT_EQ(bag->SetLong(u"/Hidden", 5), E_FAIL);
    EXPECT_EQ(bag->GetLong(u"/Hidden", &v), E_FAIL);
    const char16_t* id = nullptr;
    EXPECT_EQ(bag->GetString(u"/Id", &id), S_OK);
    EXPECT_EQ(bag->SetString(u"/Id", u"{x}"), E_FAIL) << "read only";

    const std::string saved = saveAndRead("access");
    EXPECT_NE(saved.find("<WriteOnly>5</WriteOnly>"), std::string::npos) << saved;
    // Hidden is never set, so its starting value 0 is what gets written.
    EXPECT_NE(saved.find("<Hidden>0</Hidden>"), std::string::npos);

    // A value without any right is still read from a file and written back.
    std::string edited = saved;
    // 18 is the length of "<Hidden>0</Hidden>": 8 + 1 + 9.
    edited.replace(edited.find("<Hidden>0</Hidden>"), 18, "<Hidden>42</Hidden>");
    auto dir = scratchDir("access-reload");
    writeFile(dir / "in.ptprj", edited);
    // The reloaded project is built from the edited text. 42 can only appear in out.ptprj if
    // loading read the element of a property that has no rights.
    ProjectHolder q(edited);
    auto again = dir / "out.ptprj";
    ASSERT_EQ(SaveTavoProject(q.project, u16(again.string()).c_str()), S_OK);
    EXPECT_NE(readFile(again).find("<Hidden>42</Hidden>"), std::string::npos);
}

// Adding the same observer twice gives S_FALSE and registers it once. That is why each set below
// logs exactly one changing and one changed entry.
TEST_F(BagFixture, ObserversCanVetoAndAreCalledOnce) {
    Recorder r;
    EXPECT_EQ(bag->AddObserver(&r), S_OK);
    EXPECT_EQ(bag->AddObserver(&r), S_FALSE);
    EXPECT_EQ(bag->AddObserver(nullptr), E_POINTER);
    EXPECT_EQ(bag->SetULong(u"/Count", 3), S_OK);
    EXPECT_EQ(r.log, (std::vector<std::string>{"changing /Count", "changed /Count"}));

    r.log.clear();
    // A failure code returned from a changing callback vetoes the set. The caller gets that same
    // code, the value stays at 3, and no changed notification follows.
    r.veto = static_cast<HRESULT>(0x80040001);
    EXPECT_EQ(bag->SetULong(u"/Count", 4), r.veto);
    uint32_t count = 0;
    bag->GetULong(u"/Count", &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(r.log, (std::vector<std::string>{"changing /Count"}));

    r.log.clear();
    r.veto = S_FALSE; // a harmless code is no veto
    EXPECT_EQ(bag->SetDouble(u"/Ratio", 0.5), S_OK);
    EXPECT_EQ(bag->RaisePathEventA(u"/Ratio"), S_OK);
    EXPECT_EQ(bag->RaisePathEventB(u"/Hidden"), S_OK) << "events need no right";
    // A path naming a group is rejected before any observer is called, so the log gains no entry.
    EXPECT_EQ(bag->RaisePathEventA(u"/Time"), E_INVALIDARG);
    EXPECT_EQ(r.log, (std::vector<std::string>{"changing /Ratio", "changed /Ratio", "A /Ratio", "B /Hidden"}));

    // Internal time writes (normalising) raise nothing.
    r.log.clear();
    clip->Normalize(true);
    EXPECT_TRUE(r.log.empty());

    // After removal, a second remove gives S_FALSE and later sets log nothing.
    EXPECT_EQ(bag->RemoveObserver(&r), S_OK);
    EXPECT_EQ(bag->RemoveObserver(&r), S_FALSE);
    bag->SetULong(u"/Count", 8);
    EXPECT_TRUE(r.log.empty());
}

// Saving uses eight significant digits. 0.1234567891 rounds to 0.12345679, and reloading that text
// gives back exactly the double 0.12345679.
TEST_F(BagFixture, DoublesKeepEightSignificantDigits) {
    ASSERT_EQ(bag->SetDouble(u"/Ratio", 0.1234567891), S_OK);
    const std::string saved = saveAndRead("double");
    EXPECT_NE(saved.find("<Ratio>0.12345679</Ratio>"), std::string::npos);
    ProjectHolder q(saved);
    ITavoVideoClip* c = nullptr;
    ASSERT_EQ(q.video->GetClipAt(0, 0, &c), S_OK);
    HRESULT hr;
    EXPECT_EQ(c->GetPropertyBag()->GetDoubleValue(u"/Ratio", &hr), 0.12345679);

    struct Case {
        double value;
        const char* text;
    };
    // These cases follow the "%.8g" rules. 1e20 and 123456789 (nine digits, more than eight)
    // switch to exponent form. 0.0001 (exponent -4) stays fixed, while 1e-5 (exponent -5) becomes
    // "1e-05" with a two-digit exponent. 100 keeps no trailing zeros or point.
    for (const Case& k : {Case{1e20, "1e+20"}, Case{-2.5, "-2.5"}, Case{123456789.0, "1.2345679e+08"},
                          Case{0.0001, "0.0001"}, Case{1e-5, "1e-05"}, Case{100, "100"}}) {
        bag->SetDouble(u"/Ratio", k.value);
        // Every row saves into the same "double-table" folder and overwrites the previous file.
        EXPECT_NE(saveAndRead("double-table").find(std::string("<Ratio>") + k.text + "</Ratio>"), std::string::npos)
            << k.text;
    }
}

// The file stores the group as "_3DGrid", but after a reload the bag path still uses the schema
// name "3DGrid" and finds the value 33.
TEST_F(BagFixture, ANameThatBeginsWithADigitSurvivesSaveAndLoad) {
    ASSERT_EQ(bag->SetLong(u"/VisualEffect/3DGrid/size", 33), S_OK);
    const std::string saved = saveAndRead("grid");
    EXPECT_NE(saved.find("<_3DGrid>"), std::string::npos);
    ProjectHolder q(saved);
    ITavoVideoClip* c = nullptr;
    ASSERT_EQ(q.video->GetClipAt(0, 0, &c), S_OK);
    HRESULT hr;
    EXPECT_EQ(c->GetPropertyBag()->GetLongValue(u"/VisualEffect/3DGrid/size", &hr), 33);
}

// A malformed number refuses the whole file (see numbers_test.cpp); a missing element keeps the value.
TEST_F(BagFixture, MissingElementsKeepTheValue) {
    // Count and End are set to distinctive values so that their elements can be located and
    // removed by exact text.
    bag->SetULong(u"/Count", 12);
    bag->SetInt64(u"/Time/Trim/End", 77);
    std::string saved = saveAndRead("keep");
    // The reloaded clip starts from zero values; a bad or missing element leaves those.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = saved.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        saved.replace(at, from.size(), to);
    };
    replace("<Count>12</Count>", "");
    replace("<End>77</End>", "");
    // "<Ratio>0</Ratio>" is the fresh clip's ratio. Replacing it shows that blanks around the
    // number and an exponent are accepted: "  2.5e1 " reads as 25.0.
    replace("<Ratio>0</Ratio>", "<Ratio>  2.5e1 </Ratio>"); // read whole, blanks around allowed
    ProjectHolder q(saved);
    ITavoVideoClip* c = nullptr;
    ASSERT_EQ(q.video->GetClipAt(0, 0, &c), S_OK);
    HRESULT hr;
    EXPECT_EQ(c->GetPropertyBag()->GetULongValue(u"/Count", &hr), 0u);
    EXPECT_EQ(c->GetPropertyBag()->GetInt64Value(u"/Time/Trim/End", &hr), 0);
    EXPECT_EQ(c->GetPropertyBag()->GetDoubleValue(u"/Ratio", &hr), 25.0);
}

// ---------------- the schema tree ----------------

TEST_F(BagFixture, SchemaLookupsAndDisplayFlags) {
    IPtDPropertyInfoGroup* root = clip->GetPropertyInfo();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::u16string(root->GetPath()), u"");
    IPtDPropertyInfoNode* n = nullptr;
    ASSERT_EQ(root->FindByPath(u"/Time/Render/Start", &n), S_OK);
    EXPECT_EQ(n->GetKind(), 1);
    EXPECT_EQ(std::u16string(n->GetPath()), u"/Time/Render/Start");
    ASSERT_NE(n->AsEntity(), nullptr);
    EXPECT_EQ(n->AsGroup(), nullptr);
    EXPECT_EQ(n->AsEntity()->GetValueType(), kTavoTypeInt64);
    EXPECT_EQ(n->AsEntity()->GetAccess(), kTavoAccessAll);
    EXPECT_EQ(n->AsEntity()->GetInputKind(), kTavoInputTime);
    ASSERT_EQ(root->FindByPath(u"/Time/Render", &n), S_OK);
    EXPECT_EQ(n->GetKind(), 2);
    EXPECT_EQ(root->FindByPath(u"/Time/Render/Start/X", &n), E_FAIL);
    EXPECT_EQ(root->FindByPath(u"/Time/Nope", &n), S_FALSE);
    EXPECT_EQ(root->FindByPath(nullptr, &n), E_POINTER);
    EXPECT_EQ(root->FindChild(u"Time", nullptr), E_POINTER);

    struct Case {
        const char16_t* path;
        int32_t type, access, input, displayed;
    };
    // These rows fix the numbers the schema keywords map to. For type: long 2, ulong 3, string 1,
    // double 5, and 0 for an unmatched keyword. For access: all 3, write 2, none 0. For input:
    // spin 10, and 0 when the type is missing or does not match. A missing display attribute reads
    // as not displayed.
    const Case cases[] = {
        {u"/Capital", 0, 3, 0, 0},     // "Long" is no type name; no display attribute
        {u"/Ratio", 5, 3, 0, 0},       // Input without type
        {u"/Title", 1, 3, 0, 0},       // "Font": keywords are case-sensitive
        {u"/Count", 3, 3, 10, 1},
        {u"/WriteOnly", 2, 2, 0, 1},
        {u"/Hidden", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(root->FindByPath(c.path, &n), S_OK);
        IPtDPropertyInfoEntity* e = n->AsEntity();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetValueType(), c.type);
        EXPECT_EQ(e->GetAccess(), c.access);
        EXPECT_EQ(e->GetInputKind(), c.input);
        EXPECT_EQ(e->IsDisplayed(), c.displayed);
    }
    // Quiet and Loud differ only in B's display text. Only Loud, whose B says "true", is reported
    // as displayed.
    ASSERT_EQ(root->FindByPath(u"/Quiet", &n), S_OK);
    EXPECT_EQ(n->IsDisplayed(), 0);
    ASSERT_EQ(root->FindByPath(u"/Loud", &n), S_OK);
    EXPECT_EQ(n->IsDisplayed(), 1);

    // Enumeration in file order; "Other" was not taken.
    std::vector<std::u16string> names;
    // ResetEnum restarts the walk. Next yields the 11 top-level children in file order, then
    // S_FALSE, and a null output gives E_POINTER.
    root->ResetEnum();
    while (root->Next(&n) == S_OK)
        names.push_back(n->GetName());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Id", u"Time", u"Count", u"WriteOnly", u"Hidden", u"Capital",
                                                  u"Ratio", u"Title", u"Quiet", u"Loud", u"VisualEffect"}));
    EXPECT_EQ(root->GetChildCount(), 11);
    EXPECT_EQ(root->Next(&n), S_FALSE);
    EXPECT_EQ(root->Next(nullptr), E_POINTER);
}

// Uses no fixture. Inserting a picture clip still succeeds even though its schema is empty: the
// info group exists but has no children, and any bag path gives E_INVALIDARG.
TEST(Schema, MissingFilesLeaveKindsWithoutProperties) {
    // Only the video clip schema was written: picture clips have an empty schema and no keys.
    ProjectHolder p(templateProject(1, 0, 0));
    auto i = imageInfo(3 * kSec);
    auto d = transDesc(kSec);
    ITavoVideoClip* c = nullptr;
    ASSERT_EQ(p.videoTrack()->InsertPictureClip(-1, u"p.png", &i, &d, nullptr, &c), S_OK);
    ASSERT_NE(c->GetPropertyInfo(), nullptr);
    EXPECT_EQ(c->GetPropertyInfo()->GetChildCount(), 0);
    int64_t v;
    EXPECT_EQ(c->GetPropertyBag()->GetInt64(u"/Time/Render/Start", &v), E_INVALIDARG);
    EXPECT_EQ(p.videoTrack()->GetClipCount(), 1);
}
