// The project file: a project built through the exports saves, reloads and saves again to the same
// bytes; texts in any script survive; numbers ignore the user's locale; saving never destroys the
// previous file; loading copes with whatever a file holds.
#include "component/text.h"
#include "test_util.h"

#include <clocale>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavotest;
namespace fs = std::filesystem;

namespace {

// Loads the shipped schema folder once before the first test of the program and unloads it after
// the last. The ASSERT in SetUp stops the run when the schemas cannot be loaded, because every
// clip and path the tests touch is looked up in them.
class SchemaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(LoadTavoDataInfoLib(shippedSchemaFolder().c_str()), S_OK); }
    void TearDown() override { EXPECT_EQ(UnloadTavoDataInfoLib(), S_OK); }
};
// Registration runs during static initialisation, before main. gtest takes ownership of the
// environment, which is why nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SchemaEnvironment);

// Clips of every kind, effects, parameters, non-ASCII texts.
void buildRichProject(ProjectHolder& p) {
    // The set holds one entry of each value type: string, long, ULong, Int64 and double. Two names
    // and values carry a tab, CR/LF and quotes, so saving must escape them and loading must give
    // them back unchanged.
    ITavoDataParams* params = nullptr;
    ASSERT_EQ(CreateTavoParams(&params), S_OK);
    params->SetLong(u"MaskNum", 1);
    params->SetLong(u"Duration", 2);
    params->SetString(u"Direction", u"左 → right");
    params->SetString(u"Multi\tline", u"a\r\nb\t\"c\"");
    // Twelve decimals go in, but the round-trip test reads back exactly 0.33333333. The file
    // therefore keeps eight decimals, and a second save of the loaded value writes the same text
    // as the first.
    params->SetDouble(u"Progress", 0.333333333333);
    params->SetULong(u"Color", 0xFF8800);
    params->SetInt64(u"Big", -1234567890123LL);

    ITavoVideoTrack* vt = p.videoTrack();
    auto v = videoInfo(12 * kSec);
    auto a = audioInfo(12 * kSec);
    auto d = transDesc(2 * kSec);
    auto img = imageInfo(5 * kSec);
    ITavoVideoClip* c = nullptr;
    // With -1 the clip is appended to the end. This video clip's transition gets the parameter
    // set, which the round-trip test later reads from it.
    ASSERT_EQ(vt->InsertVideoClip(-1, u"/home/ü/Vidéos/海.mp4", &v, &a, &d, params, &c), S_OK);
    // The path segment 3DGrid starts with a digit. DocumentShape expects it written as an _3DGrid
    // element, because XML names may not start with a digit.
    c->GetPropertyBag()->SetULong(u"/VisualEffect/3DGrid/Enable", 1);
    c->GetPropertyBag()->SetLong(u"/VisualEffect/3DGrid/size", 24);
    c->GetPropertyBag()->SetDouble(u"/Crop/Left", 0.125);
    c->GetPropertyBag()->SetLong(u"/AuralEffect/Volume", -20);
    // The picture gets nullptr in place of parameters, so its transition starts without the shared
    // set.
    ASSERT_EQ(vt->InsertPictureClip(-1, u"/home/ü/Pictures/🎉.png", &img, &d, nullptr, &c), S_OK);
    c->GetPropertyBag()->SetULong(u"/Rotate/Degree", 90);
    c->GetPropertyBag()->SetLong(u"/VisualEffect/BrightnessContrast/brightness", -35);
    // Index 0 puts this picture in front of the two appended clips, so the video clip moves to
    // index 1, where the round-trip test looks for it. From here on, c points at this first
    // picture.
    ASSERT_EQ(vt->InsertPictureClip(0, u"/p/first.jpg", &img, &d, params, &c), S_OK);
    ITavoVideoClip* copy = nullptr;
    // Appends a copy of first.jpg, leaving four clips in order: first.jpg, the video, the png and
    // the copy.
    ASSERT_EQ(vt->InsertClipCopy(-1, &copy, c), S_OK);
    // The set is released only after the last insert that uses it. The round-trip test still finds
    // Direction on the video clip's transition, which shows each transition keeps entries of its
    // own.
    RemoveTavoParams(&params);

    auto s = textStyle(4 * kSec);
    ITavoTextClip* t = nullptr;
    // Text tracks are filled in the order 0, 2, 1 with one caption each. The round-trip test reads
    // each caption back by level, so a mix-up of levels on save or load shows up there.
    ASSERT_EQ(p.textTrack(0)->InsertTextClip(-1, u"Chinese 中文, accents àéîõü, emoji 😀👍\nsecond line", &s, &t),
              S_OK);
    ASSERT_EQ(p.textTrack(2)->InsertTextClip(-1, u"  spaced  ", &s, &t), S_OK);
    // The caption holds a tab, CR/LF, control character 0x01 and the XML-special characters <, &,
    // >, " and '. The round-trip test expects every one of them back unchanged.
    ASSERT_EQ(p.textTrack(1)->InsertTextClip(-1, u"tab\tcr\r\nctrl\x01 <&>\"'", &s, &t), S_OK);
    // At this point t is the caption on text track 1.
    t->GetPropertyBag()->SetString(u"/Foreground/Texture", u"/t/木.png");

    ITavoAudioClip* ac = nullptr;
    auto as = audioInfo(30 * kSec);
    ASSERT_EQ(p.audioTrack()->InsertAudioClip(-1, u"/music/Ünïcødé.mp3", &as, &ac), S_OK);
    // The trim start is written straight into the bag. Normalize(true) then recomputes the clip's
    // timing from it.
    ac->GetPropertyBag()->SetInt64(u"/Time/Trim/Start", 3 * kSec);
    ac->Normalize(true);

    ITavoVideoBackground* bg = nullptr;
    p.video->GetBackground(&bg);
    bg->SetID(u"{00000000-0000-0000-0000-000000000001}");
    bg->SetFile(u"/bg/黑.png");
}

// Save helper: the filesystem path goes through its narrow string into UTF-16, the form the export
// takes.
HRESULT save(ProjectHolder& p, const fs::path& file) { return SaveTavoProject(p.project, u16(file.string()).c_str()); }

// Lists files in the folder whose name contains ".saving-", the names these tests count as work
// files left behind by a save. The scan is not recursive, so only entries next to the saved file
// are seen.
std::vector<fs::path> leftovers(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".saving-") != std::string::npos)
            out.push_back(e.path());
    return out;
}

} // namespace

// Saves once, loads that file into an empty holder and saves it again over the same path. Equal
// bytes mean nothing was dropped, reordered or regenerated on the way through, including
// identifiers and stored times.
TEST(ProjectFile, SaveReloadSaveGivesTheSameFile) {
    auto dir = scratchDir("roundtrip");
    ProjectHolder p;
    buildRichProject(p);
    ASSERT_EQ(save(p, dir / "one.ptprj"), S_OK);
    const std::string first = readFile(dir / "one.ptprj");

    // The holder is built from empty text and serves only as a target to load into.
    ProjectHolder q("");
    ASSERT_EQ(LoadTavoProject(q.project, u16((dir / "one.ptprj").string()).c_str()), S_OK);
    ASSERT_EQ(save(q, dir / "one.ptprj"), S_OK);
    EXPECT_EQ(readFile(dir / "one.ptprj"), first);

    // Structure and values came back; stored times are used as they are.
    EXPECT_EQ(std::u16string(q.project->GetID()), std::u16string(p.project->GetID()));
    // The name comes from the file name with the .ptprj extension removed: "one.ptprj" gives
    // "one".
    EXPECT_EQ(std::u16string(q.project->GetName()), u"one");
    ASSERT_EQ(q.video->GetTrackCount(), 1);
    ASSERT_EQ(q.text->GetTrackCount(), 3);
    ITavoVideoTrack* vt = q.videoTrack();
    // The four clips of buildRichProject. A loaded track has exactly as many transitions as clips,
    // one outgoing transition per clip.
    ASSERT_EQ(vt->GetClipCount(), 4);
    ASSERT_EQ(vt->GetTransitionCount(), 4);
    EXPECT_EQ(vt->GetRenderDuration(), p.videoTrack()->GetRenderDuration());
    EXPECT_EQ(q.project->GetRenderDuration(), p.project->GetRenderDuration());
    ITavoVideoClip* c = nullptr;
    // Index 1 holds the video clip, because the picture inserted at index 0 comes before it.
    vt->GetClipAt(1, &c);
    HRESULT hr;
    // Media kind 1 is a video clip. The tests use 2 for pictures, 3 for transitions, 4 for text
    // and 5 for audio.
    EXPECT_EQ(c->GetMediaKind(), 1u);
    EXPECT_EQ(std::u16string(c->GetPropertyBag()->GetStringValue(u"/Source/File", &hr)), u"/home/ü/Vidéos/海.mp4");
    EXPECT_EQ(c->GetPropertyBag()->GetLongValue(u"/VisualEffect/3DGrid/size", &hr), 24);
    EXPECT_EQ(c->GetPropertyBag()->GetLongValue(u"/AuralEffect/Volume", &hr), -20);
    ITavoVideoTrans* tr = nullptr;
    ASSERT_EQ(c->GetNextTransition(&tr), S_OK);
    EXPECT_EQ(std::u16string(tr->GetParams()->GetStringValue(u"Direction", &hr)), u"左 → right");
    EXPECT_EQ(tr->GetParams()->GetInt64Value(u"Big", &hr), -1234567890123LL);
    EXPECT_EQ(std::u16string(tr->GetParams()->GetStringValue(u"Multi\tline", &hr)), u"a\r\nb\t\"c\"");
    // Exact double equality holds because the file stores the eight-decimal text and both sides
    // parse to the same value.
    EXPECT_EQ(tr->GetParams()->GetDoubleValue(u"Progress", &hr), 0.33333333);
    ITavoTextClip* t = nullptr;
    // On the group, GetClipAt takes the track level first and the clip index second.
    ASSERT_EQ(q.text->GetClipAt(0, 0, &t), S_OK);
    EXPECT_EQ(std::u16string(t->GetPropertyBag()->GetStringValue(u"/Text/Caption", &hr)),
              u"Chinese 中文, accents àéîõü, emoji 😀👍\nsecond line");
    ASSERT_EQ(q.text->GetClipAt(2, 0, &t), S_OK);
    EXPECT_EQ(std::u16string(t->GetPropertyBag()->GetStringValue(u"/Text/Caption", &hr)), u"  spaced  ");
    ASSERT_EQ(q.text->GetClipAt(1, 0, &t), S_OK);
    EXPECT_EQ(std::u16string(t->GetPropertyBag()->GetStringValue(u"/Text/Caption", &hr)),
              u"tab\tcr\r\nctrl\x01 <&>\"'");
    ITavoVideoBackground* bg = nullptr;
    q.video->GetBackground(&bg);
    EXPECT_EQ(std::u16string(bg->GetFile()), u"/bg/黑.png");
}

// The text of a project (kept in memory, e.g. for undo) and a copy kept elsewhere (an automatic
// save) are the saved file's content, and neither renames the project.
TEST(ProjectFile, TextAndCopiesMatchTheSavedFileAndKeepTheName) {
    auto dir = scratchDir("text");
    ProjectHolder p;
    buildRichProject(p);
    ASSERT_EQ(save(p, dir / "mine.ptprj"), S_OK);
    const std::string saved = readFile(dir / "mine.ptprj");

    std::string text;
    // assign, not append, keeps only the last chunk delivered. The equality with the file below
    // therefore also shows that the whole document arrives in one call.
    const auto sink = [](void* context, const char* data, size_t size) {
        static_cast<std::string*>(context)->assign(data, size);
    };
    ASSERT_EQ(SaveTavoProjectText(p.project, sink, &text), S_OK);
    EXPECT_EQ(text, saved);
    // A copy written elsewhere has the same bytes as the file. Unlike SaveTavoProject, which
    // renames the project after the file it writes (see DocumentShape), the copy leaves the name
    // "mine" as it was.
    ASSERT_EQ(SaveTavoProjectCopy(p.project, u16((dir / "elsewhere.ptprj").string()).c_str()), S_OK);
    EXPECT_EQ(readFile(dir / "elsewhere.ptprj"), saved);
    EXPECT_EQ(std::u16string(p.project->GetName()), u"mine");

    ProjectHolder q("");
    // Loads from a memory buffer of given length. No terminator is needed, since the size is
    // passed.
    ASSERT_EQ(LoadTavoProjectText(q.project, text.data(), text.size()), S_OK);
    std::string again;
    ASSERT_EQ(SaveTavoProjectText(q.project, sink, &again), S_OK);
    EXPECT_EQ(again, saved);
    EXPECT_EQ(q.videoTrack()->GetClipCount(), p.videoTrack()->GetClipCount());

    ProjectHolder r("");
    // The 15 bytes are exactly "<Pictavo><Video", an unclosed document. It is refused with
    // S_FALSE, and the holder is left without any video track.
    EXPECT_EQ(LoadTavoProjectText(r.project, "<Pictavo><Video", 15), S_FALSE);
    EXPECT_EQ(r.video->GetTrackCount(), 0);
    // A null sink with a null context is refused before anything is written.
    EXPECT_EQ(SaveTavoProjectText(p.project, nullptr, nullptr), E_POINTER);
}

// Checks the text layout of a saved file: the XML declaration, the order of elements and the
// naming of elements and attributes.
TEST(ProjectFile, DocumentShape) {
    auto dir = scratchDir("shape");
    ProjectHolder p;
    buildRichProject(p);
    // The file name itself contains a dot. The name becomes "Holiday.2024", so only the final
    // extension is removed.
    ASSERT_EQ(save(p, dir / "Holiday.2024.ptprj"), S_OK);
    EXPECT_EQ(std::u16string(p.project->GetName()), u"Holiday.2024");
    EXPECT_EQ(std::u16string(p.project->GetLocation()), u16((dir / "Holiday.2024.ptprj").string()));
    const std::string x = readFile(dir / "Holiday.2024.ptprj");
    // rfind with start position 0 only matches at offset 0, so this checks that the file begins
    // with the declaration.
    EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    // at returns npos when the text is missing. npos is the largest size_t, so in an EXPECT_LT a
    // missing earlier element fails, while a missing later one would pass.
    auto at = [&](const std::string& s) { return x.find(s); };
    EXPECT_NE(at("<Name>Holiday.2024</Name>"), std::string::npos);
    // Header, then groups in order; clips before transitions; params by type then name.
    EXPECT_LT(at("<Version>"), at("<Id>"));
    EXPECT_LT(at("<Location>"), at("<Video>"));
    EXPECT_LT(at("<Background>"), at("<Track level=\"0\">"));
    EXPECT_LT(at("<Video>"), at("<Text>"));
    EXPECT_LT(at("<Text>"), x.rfind("<Audio>"));
    // rfind from the start of the Text group finds the last picture clip of the video group. The
    // first transition must come after it, which means all clips of a track are written before its
    // transitions.
    EXPECT_LT(x.rfind("<Clip media=\"2\">", at("<Text>")), at("<Trans media=\"3\">"));
    // Parameters are ordered by type code (1 string, 2 long, 3 ULong, 4 Int64, 5 double) and by
    // name within a type. Here Duration comes before MaskNum, and both are long.
    EXPECT_LT(at("name=\"Direction\" type=\"1\""), at("name=\"Duration\" type=\"2\""));
    EXPECT_LT(at("name=\"Duration\" type=\"2\""), at("name=\"MaskNum\" type=\"2\""));
    EXPECT_LT(at("name=\"MaskNum\" type=\"2\""), at("name=\"Color\" type=\"3\""));
    EXPECT_LT(at("name=\"Color\" type=\"3\""), at("name=\"Big\" type=\"4\""));
    EXPECT_LT(at("name=\"Big\" type=\"4\""), at("name=\"Progress\" type=\"5\" value=\"0.33333333\""));
    EXPECT_NE(at("<_3DGrid>"), std::string::npos);
    // The plain element name 3DGrid must not occur, only its prefixed form _3DGrid.
    EXPECT_EQ(at("<3DGrid>"), std::string::npos);
    EXPECT_EQ(at("RenderDuration"), std::string::npos) << "computed values are not stored";
}

namespace {
// Switches LC_NUMERIC to a locale with a decimal comma: an installed one, or one compiled into a
// scratch folder with localedef. Returns false when neither is possible.
bool useDecimalCommaLocale() {
    // Installed locales are tried first. Each name only changes LC_NUMERIC, and only when
    // setlocale accepts it.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    auto dir = scratchDir("locales");
    // Compiles a German locale into the scratch folder. All output is discarded, since failure is
    // judged by the check below.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Gives up only when the command failed and no compiled LC_NUMERIC file exists. A non-zero
    // exit is accepted when the category was written anyway.
    if (std::system(cmd.c_str()) != 0 && !fs::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC"))
        return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}
} // namespace

TEST(ProjectFile, NumbersIgnoreTheUserLocale) {
    if (!useDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma available";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    // Guards against a locale that loads but still formats numbers with a point. In that case the
    // test below would prove nothing.
    ASSERT_STREQ(probe, "0,5") << "the locale really uses a decimal comma";
    auto dir = scratchDir("locale");
    ProjectHolder p;
    buildRichProject(p);
    ASSERT_EQ(save(p, dir / "l.ptprj"), S_OK);
    const std::string x = readFile(dir / "l.ptprj");
    // With the comma locale active, the crop value must still be written as 0.125.
    EXPECT_NE(x.find("<Left>0.125</Left>"), std::string::npos);
    EXPECT_NE(x.find("value=\"0.33333333\""), std::string::npos);
    // Loading happens under the comma locale too. A parser that follows the locale would stop at
    // the point and read 0 instead of 0.125.
    ProjectHolder q(x);
    ITavoVideoClip* c = nullptr;
    // Level 0, index 1 is the video clip, the one whose Crop/Left was set to 0.125.
    q.video->GetClipAt(0, 1, &c);
    HRESULT hr;
    EXPECT_EQ(c->GetPropertyBag()->GetDoubleValue(u"/Crop/Left", &hr), 0.125);
    // Restores the C numeric locale, so later tests format and parse numbers as usual.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(ProjectFile, AFailedSaveLeavesTheOldFile) {
    auto dir = scratchDir("atomic");
    ProjectHolder p;
    buildRichProject(p);
    const fs::path file = dir / "keep.ptprj";
    // The old content must survive both failed saves below.
    writeFile(file, "old content");
    ::chmod(file.c_str(), 0640);

    // The target is a folder: the document is written but cannot replace it.
    fs::create_directories(dir / "folder.ptprj" / "inside");
    // The document can be written, but it cannot replace a folder. A negative HRESULT is a failure
    // code. The inner folder makes the target non-empty and is checked afterwards to show it was
    // left in place.
    EXPECT_LT(save(p, dir / "folder.ptprj"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "folder.ptprj" / "inside"));
    // The folder does not exist.
    EXPECT_LT(save(p, dir / "missing" / "x.ptprj"), 0);
    // Neither failed save may leave a work file in the folder.
    EXPECT_TRUE(leftovers(dir).empty());
    EXPECT_EQ(readFile(file), "old content");

    // A successful save replaces the file and keeps its permissions.
    ASSERT_EQ(save(p, file), S_OK);
    EXPECT_NE(readFile(file).find("<Pictavo>"), std::string::npos);
    struct stat st{};
    ::stat(file.c_str(), &st);
    // Masks the permission bits. The 0640 set before the save must still be on the file that
    // replaced it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(ProjectFile, LoadingEdgeCases) {
    // One loading case: the document text, the expected result and the expected video clip count.
    // A count of -1 means the load must be refused.
    struct Case {
        const char* what;
        std::string xml;
        HRESULT want;
        int videoClips;
    };
    // One complete picture clip, put into most of the cases below.
    const std::string clip = "<Clip media=\"2\"><Time><Render><Start>0</Start><Duration>50000000</Duration></Render></Time></Clip>";
    const Case cases[] = {
        {"not XML", "this is not a project", S_FALSE, -1},
        {"empty file", "", S_FALSE, -1},
        {"truncated", "<Pictavo><Video><Track level=\"0\">" + clip, S_FALSE, -1},
        {"other document element", "<Project><Video><Track>" + clip + "<Trans media=\"3\"/></Track></Video></Project>",
         S_FALSE /* last group read held no tracks? no: only Video, which has one */, 1},
        {"lower-case element is ignored", "<Pictavo><video><Track>" + clip + "</Track></video></Pictavo>", S_OK, 0},
        {"clips without transitions", "<Pictavo><Video><Track>" + clip + clip + "</Track></Video></Pictavo>", S_OK, 2},
        {"more transitions than clips",
         "<Pictavo><Video><Track>" + clip + "<Trans media=\"3\"/><Trans media=\"3\"/><Trans/></Track></Video></Pictavo>",
         S_OK, 1},
        {"transitions only", "<Pictavo><Video><Track><Trans/></Track></Video></Pictavo>", S_OK, 0},
        {"unknown media kinds", "<Pictavo><Video><Track><Clip media=\"9\"/><Clip/><Clip media=\"4\"/>" + clip +
                                    "</Track></Video><Text><Track><Clip media=\"5\"/></Track></Text>"
                                    "<Audio><Track><Clip media=\"77777777777\"/></Track></Audio></Pictavo>",
         S_OK, 4},
    };
    // Each case gets a fresh scratch folder and a fresh holder, so nothing carries over from one
    // case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = scratchDir("edge");
        writeFile(dir / "e.ptprj", c.xml);
        ProjectHolder p("");
        HRESULT hr = LoadTavoProject(p.project, u16((dir / "e.ptprj").string()).c_str());
        if (c.videoClips < 0) {
            // A refused load must leave the holder empty, with no partial tracks.
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(p.video->GetTrackCount(), 0);
            continue;
        }
        EXPECT_GE(hr, 0);
        // 38 characters are a braced identifier: 32 hex digits, 4 hyphens and 2 braces. A document
        // without Id still ends up with one.
        EXPECT_EQ(std::u16string(p.project->GetID()).size(), 38u) << "a missing Id gets a fresh one";
        // Covers cases such as the lower-case element, where nothing is read and no track exists
        // to edit.
        if (c.videoClips == 0 && p.video->GetTrackCount() == 0)
            continue;
        ITavoVideoTrack* t = p.videoTrack();
        EXPECT_EQ(t->GetClipCount(), c.videoClips);
        // Missing transitions are added and surplus ones dropped. "clips without transitions" ends
        // with 2 and 2, and "more transitions than clips" ends with 1 and 1.
        EXPECT_EQ(t->GetTransitionCount(), c.videoClips) << "a loaded track is made whole";
        // Every operation on such a track stays safe.
        auto v = videoInfo(10 * kSec);
        auto d = transDesc(kSec);
        ITavoVideoClip* nc = nullptr;
        // After this append the track has at least one clip, so GetClipAt(0) below always
        // succeeds, even for "transitions only".
        EXPECT_EQ(t->InsertVideoClip(-1, u"n.mp4", &v, nullptr, &d, nullptr, &nc), S_OK);
        ITavoVideoClip* copy = nullptr;
        ITavoVideoClip* first = nullptr;
        ASSERT_EQ(t->GetClipAt(0, &first), S_OK);
        EXPECT_EQ(t->InsertClipCopy(0, &copy, first), S_OK);
        // Results of these checks are ignored. They only have to run without failing on a repaired
        // track.
        first->CheckTrimStart(kSec);
        first->CheckPictureDuration(kSec);
        first->Normalize(true);
        EXPECT_EQ(t->RemoveClip(1), S_OK);
        // Saving the edited track must succeed, so the repair left a model that can be written.
        EXPECT_EQ(save(p, dir / "out.ptprj"), S_OK);
    }
}

TEST(ProjectFile, IdentifierAndParams) {
    // An empty Id element counts as missing and gets a fresh braced identifier.
    ProjectHolder a("<Pictavo><Id></Id></Pictavo>");
    EXPECT_EQ(std::u16string(a.project->GetID()).size(), 38u);
    // A present Id is kept as written, even though it is not a full braced identifier.
    ProjectHolder b("<Pictavo><Id>{ABC}</Id><Name>n</Name></Pictavo>");
    EXPECT_EQ(std::u16string(b.project->GetID()), u"{ABC}");
    // Six parameters: a has unknown type 7; b (99999999999) does not fit a long; c (1e999)
    // overflows a double; e is a ULong with -1; f is a string with no value; d is a valid long.
    ProjectHolder c("<Pictavo><Video><Track level=\"0\"><Clip media=\"2\"/><Trans media=\"3\"><Params>"
                    "<Param name=\"a\" type=\"7\" value=\"1\"/><Param name=\"b\" type=\"2\" value=\"99999999999\"/>"
                    "<Param name=\"c\" type=\"5\" value=\"1e999\"/><Param name=\"d\" type=\"2\" value=\"-7\"/>"
                    "<Param name=\"e\" type=\"3\" value=\"-1\"/><Param name=\"f\" type=\"1\"/>"
                    "</Params></Trans></Track></Video></Pictavo>");
    ITavoVideoClip* clip = nullptr;
    ASSERT_EQ(c.video->GetClipAt(0, 0, &clip), S_OK);
    ITavoVideoTrans* t = nullptr;
    ASSERT_EQ(clip->GetNextTransition(&t), S_OK);
    ITavoDataParams* ps = t->GetParams();
    int32_t n = 0;
    const char16_t* name;
    int32_t type;
    const void* value;
    // Enumeration lists what survived loading. Only f (type 1) and d (type 2) remain, in type
    // order.
    ps->ResetEnum();
    std::vector<std::u16string> names;
    while (ps->Next(&name, &type, &value) == S_OK)
        names.push_back(name);
    // Type 7 is skipped; values out of range for their type are skipped, not wrapped.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"f", u"d"}));
    EXPECT_EQ(ps->GetLong(u"d", &n), S_OK);
    EXPECT_EQ(n, -7);
}

TEST(ProjectFile, LoadingReadsNothingButTheFile) {
    auto dir = scratchDir("entities");
    writeFile(dir / "secret.txt", "SECRET");
    // The DOCTYPE declares an external entity that points at the secret file and an internal
    // entity. The Name uses both, and the Location uses predefined escapes.
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE Pictavo [<!ENTITY x SYSTEM \"file://" +
                            (dir / "secret.txt").string() + "\"><!ENTITY y \"inner\">]>"
                            "<Pictavo><Name>&x;&y;</Name><Location>&lt;ok&gt;</Location></Pictavo>";
    writeFile(dir / "e.ptprj", xml);
    ProjectHolder p("");
    LoadTavoProject(p.project, u16((dir / "e.ptprj").string()).c_str());
    // The external entity must not be expanded into the name.
    EXPECT_EQ(std::u16string(p.project->GetName()).find(u"SECRET"), std::u16string::npos);
    // The predefined escapes &lt; and &gt; are still decoded.
    EXPECT_EQ(std::u16string(p.project->GetLocation()), u"<ok>");

    // A FIFO in place of a file must not block the load.
    ::mkfifo((dir / "pipe.ptprj").c_str(), 0600);
    // Opening a FIFO for reading would wait for a writer. The load must return S_FALSE instead of
    // blocking.
    EXPECT_EQ(LoadTavoProject(p.project, u16((dir / "pipe.ptprj").string()).c_str()), S_FALSE);
    EXPECT_EQ(LoadTavoProject(p.project, u16((dir / "none.ptprj").string()).c_str()), S_FALSE);
    // A folder passed as the file is refused like a missing file.
    EXPECT_EQ(LoadTavoProject(p.project, u16(dir.string()).c_str()), S_FALSE);

    // A sparse file far beyond any project is refused without being read.
    { std::ofstream(dir / "sparse.ptprj"); }
    // resize_file on an empty file leaves a hole, so the test file exceeds
    // kTavoMaxProjectFileBytes by one byte without using disk space. The size alone must make the
    // load refuse it.
    std::filesystem::resize_file(dir / "sparse.ptprj", uint64_t(kTavoMaxProjectFileBytes) + 1);
    EXPECT_EQ(LoadTavoProject(p.project, u16((dir / "sparse.ptprj").string()).c_str()), S_FALSE);
}

TEST(ProjectFile, RelativeMediaPathsAreTakenFromTheProjectsFolder) {
    auto dir = scratchDir("relative");
    writeFile(dir / "rel.ptprj",
              "<Pictavo><Video><Background><File>bg/sky.png</File></Background><Track level=\"0\">"
              "<Clip media=\"2\"><Source><File>pics/../pics/a.jpg</File></Source></Clip>"
              "<Clip media=\"2\"><Source><File>/abs/b.jpg</File></Source></Clip></Track></Video>"
              "<Text><Track level=\"0\"><Clip "
              "media=\"4\"><Foreground><Texture>t.png</Texture></Foreground></Clip></Track></Text>"
              "<Audio><Track level=\"0\"><Clip "
              "media=\"5\"><Source><File>music.mp3</File></Source></Clip></Track></Audio></Pictavo>");
    // Loaded from another working folder, by a relative name.
    const auto cwd = std::filesystem::current_path();
    // Moves into the parent of the scratch folder and loads the project through a path relative to
    // that folder, so media paths cannot be resolved against the working folder by chance.
    std::filesystem::current_path(dir.parent_path());
    ProjectHolder p("");
    const HRESULT hr = LoadTavoProject(p.project, u16((dir.filename() / "rel.ptprj").string()).c_str());
    // The working folder is restored before the assertion, so a failed load does not leave the
    // process in the scratch folder's parent.
    std::filesystem::current_path(cwd);
    ASSERT_EQ(hr, S_OK);
    // Expected base for every relative media path: the project's folder, absolute and normalised.
    const std::string folder = std::filesystem::absolute(dir).lexically_normal().string();
    // Returns an empty string when the bag is null, the read fails or the value is null, so a
    // missing value shows up as a mismatch instead of a crash.
    auto text = [](IPtDataPropertyBag* bag, const char16_t* path) {
        const char16_t* v = nullptr;
        return bag && SUCCEEDED(bag->GetString(path, &v)) && v ? pt::toUtf8(v) : std::string();
    };
    ITavoVideoGroup* video = nullptr;
    ASSERT_EQ(p.project->GetVideoGroup(&video), S_OK);
    ITavoVideoBackground* bg = nullptr;
    ASSERT_EQ(video->GetBackground(&bg), S_OK);
    EXPECT_EQ(pt::toUtf8(bg->GetFile()), folder + "/bg/sky.png");
    ITavoVideoTrack* track = nullptr;
    ASSERT_EQ(video->GetTrackByLevel(0, &track), S_OK);
    ITavoVideoClip* clip = nullptr;
    ASSERT_EQ(track->GetClipAt(0, &clip), S_OK);
    // "pics/../pics/a.jpg" is resolved against the project folder and normalised to
    // folder/pics/a.jpg.
    EXPECT_EQ(text(clip->GetPropertyBag(), u"/Source/File"), folder + "/pics/a.jpg");
    ASSERT_EQ(track->GetClipAt(1, &clip), S_OK);
    EXPECT_EQ(text(clip->GetPropertyBag(), u"/Source/File"), "/abs/b.jpg") << "absolute paths stay";
    ITavoTextGroup* captions = nullptr;
    ITavoTextTrack* ttrack = nullptr;
    ITavoTextClip* caption = nullptr;
    ASSERT_EQ(p.project->GetTextGroup(&captions), S_OK);
    ASSERT_EQ(captions->GetTrackByLevel(0, &ttrack), S_OK);
    ASSERT_EQ(ttrack->GetClipAt(0, &caption), S_OK);
    // The caption's texture path is resolved like media files, although it is stored under
    // Foreground rather than Source.
    EXPECT_EQ(text(caption->GetPropertyBag(), u"/Foreground/Texture"), folder + "/t.png");
    ITavoAudioGroup* audio = nullptr;
    ITavoAudioTrack* atrack = nullptr;
    ITavoAudioClip* music = nullptr;
    ASSERT_EQ(p.project->GetAudioGroup(&audio), S_OK);
    ASSERT_EQ(audio->GetTrackByLevel(0, &atrack), S_OK);
    ASSERT_EQ(atrack->GetClipAt(0, &music), S_OK);
    EXPECT_EQ(text(music->GetPropertyBag(), u"/Source/File"), folder + "/music.mp3");
}

TEST(ProjectFile, HugeAndExtremeValuesStaySafe) {
    // A 2 MiB name, far longer than any real one. It must be kept whole.
    std::string huge(2 * 1024 * 1024, 'x');
    // Every time holds int64 extremes. The track level is the largest uint32, and the second audio
    // clip is empty.
    const std::string xml =
        "<Pictavo><Name>" + huge + "</Name><Video><Track level=\"4294967295\">"
        "<Clip media=\"1\"><Source><Duration>9223372036854775807</Duration></Source><Time><Trim><Start>-9223372036854775808</Start>"
        "<End>9223372036854775807</End></Trim><Render><Start>9223372036854775807</Start><Duration>9223372036854775807</Duration>"
        "</Render></Time></Clip><Trans media=\"3\"><Time><Render><Duration>-9223372036854775808</Duration></Render></Time></Trans>"
        "</Track></Video><Audio><Track><Clip><Time><Render><Start>-9223372036854775808</Start><Duration>-1</Duration></Render>"
        "<Trim><End>9223372036854775807</End><Start>-5</Start></Trim></Time></Clip><Clip/></Track></Audio></Pictavo>";
    ProjectHolder p(xml);
    EXPECT_EQ(std::u16string(p.project->GetName()).size(), huge.size());
    ITavoVideoTrack* t = nullptr;
    p.video->ResetTrackEnum();
    ASSERT_EQ(p.video->NextTrack(&t), S_OK);
    // The level is kept as the full unsigned value; it is not wrapped or refused.
    EXPECT_EQ(t->GetLevel(), 4294967295u);
    ITavoVideoClip* c = nullptr;
    t->GetClipAt(0, &c);
    // None of these results is checked. The normalisations and checks only have to come back
    // without harm from values at the edges of int64.
    c->Normalize(true);
    c->CheckTrimStart(0);
    c->CheckTrimEnd(0);
    ITavoVideoTrans* tr = nullptr;
    c->GetNextTransition(&tr);
    tr->CheckDuration(kSec);
    tr->Normalize(true);
    ITavoAudioTrack* at = p.audioTrack();
    ITavoAudioClip* a = nullptr;
    at->GetClipAt(0, &a);
    a->Normalize(true);
    a->CheckRenderStart(0);
    a->CheckTrimStart(0);
    auto as = audioInfo(kSec);
    // Inserting at the front of an audio track whose clip has a minimum start and a negative
    // duration must still succeed.
    EXPECT_EQ(at->InsertAudioClip(0, u"x.mp3", &as, &a), S_OK);
    ITavoAudioClip* got = nullptr;
    // A lookup at time 0 on that track. Its result is not checked.
    at->GetClipAtTime(0, &got);
    auto dir = scratchDir("extreme");
    // The model left by all of the above must still save.
    EXPECT_EQ(SaveTavoProject(p.project, u16((dir / "x.ptprj").string()).c_str()), S_OK);
}

// Loads a few hundred damaged copies of a real project file (truncations, flipped bytes, cut-out
// spans); each load must return, and the model it leaves must stay safe to edit, save and close.
TEST(ProjectFile, DamagedFilesNeverCrashTheLoader) {
    auto dir = scratchDir("fuzz");
    ProjectHolder p;
    buildRichProject(p);
    ASSERT_EQ(save(p, dir / "seed.ptprj"), S_OK);
    const std::string seed = readFile(dir / "seed.ptprj");
    ASSERT_GT(seed.size(), 1000u);

    // A fixed seed makes every round reproducible, and a failing round reports its number.
    std::mt19937 rng(20261212);
    // Returns a value in 0..n-1.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const char interesting[] = {'<', '>', '/', '"', '&', '0', '9', '-', ' ', '\0', '\xff', '\xc3'};
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::string m = seed;
        switch (round % 4) {
        // Truncates to 0..size-1 bytes, so at least the last byte is always lost.
        case 0: m.resize(pick(m.size())); break;
        case 1:
            // Changes one to eight bytes at random positions. The same position may be picked more
            // than once.
            for (int k = 0, n = 1 + static_cast<int>(pick(8)); k < n; ++k) {
                char& ch = m[pick(m.size())];
                ch = round % 2 ? static_cast<char>(ch ^ (1 << pick(8))) : interesting[pick(sizeof interesting)];
            }
            break;
        case 2: {
            size_t from = pick(m.size());
            // Removes 0 to min(400, bytes to the end) bytes, starting at a random position.
            m.erase(from, pick(std::min<size_t>(400, m.size() - from) + 1));
            break;
        }
        case 3: { // other digits in element texts, and now and then signs and junk (which
                  // refuse the file, as numbers are read whole): the file stays well-formed
            const bool junk = round % 32 == 31;
            bool inTag = false;
            for (char& ch : m) {
                if (ch == '<' || ch == '>')
                    inTag = ch == '<';
                else if (!inTag && ch >= '0' && ch <= '9' && pick(4) == 0)
                    ch = junk ? "0123456789-+.e "[pick(15)] : "0123456789"[pick(10)];
            }
            break;
        }
        }
        const fs::path file = dir / "m.ptprj";
        writeFile(file, m);
        ProjectHolder q("");
        HRESULT hr = LoadTavoProject(q.project, u16(file.string()).c_str());
        // A load must either succeed or refuse with S_FALSE. Any error code or crash fails the
        // test.
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << "round " << round << " gave " << hr;
        loaded += hr == S_OK;
        // Edit whatever came back.
        ITavoVideoTrack* t = nullptr;
        // Edits every video track that came back: appends a picture, normalises and copies the
        // first clip, then removes the last one.
        q.video->ResetTrackEnum();
        while (q.video->NextTrack(&t) == S_OK) {
            auto img = imageInfo(3 * kSec);
            auto d = transDesc(kSec);
            ITavoVideoClip* c = nullptr;
            t->InsertPictureClip(-1, u"x.png", &img, &d, nullptr, &c);
            ITavoVideoClip* first = nullptr;
            if (t->GetClipAt(0, &first) == S_OK) {
                first->Normalize(true);
                first->CheckTrimEnd(kSec);
                ITavoVideoClip* copy = nullptr;
                t->InsertClipCopy(0, &copy, first);
                // Removes the last clip, which is the picture appended above, so the copy at the
                // front stays.
                t->RemoveClip(t->GetClipCount() - 1);
            }
            ITavoVideoClip* at = nullptr;
            // Looks up the clip at the track's own start time, which may be any value a damaged
            // file holds.
            t->GetClipAtTime(t->GetRenderStart(), &at);
        }
        ITavoTextTrack* tt = nullptr;
        q.text->ResetTrackEnum();
        // Text tracks get a smaller edit: normalise the first caption, then remove it.
        while (q.text->NextTrack(&tt) == S_OK) {
            ITavoTextClip* c = nullptr;
            if (tt->GetClipAt(0, &c) == S_OK) {
                c->Normalize(true);
                tt->RemoveClip(0);
            }
        }
        // Every fifth round the edited model is saved, and any success code is accepted.
        if (round % 5 == 0) {
            ASSERT_GE(SaveTavoProject(q.project, u16((dir / "out.ptprj").string()).c_str()), 0);
        }
    }
    // There are 75 digit rounds, 9 of them with junk. The other damage kinds rarely leave a file
    // that loads, so most of the 60 must come from the digit rounds.
    EXPECT_GT(loaded, 60) << "the scrambled numbers leave readable files";
}
