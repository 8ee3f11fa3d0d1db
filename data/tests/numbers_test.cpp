// Numbers in a project file are read whole: a value written with an exponent is the value it
// writes, and one that is no number the field can hold refuses the file, naming the clip, the
// element and the value, instead of being cut short or quietly kept at its default.
#include "test_util.h"

using namespace tavotest;

namespace {

class SchemaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(LoadTavoDataInfoLib(shippedSchemaFolder().c_str()), S_OK); }
    void TearDown() override { EXPECT_EQ(UnloadTavoDataInfoLib(), S_OK); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SchemaEnvironment);

// The saved text of a project of one picture lasting 5 seconds.
std::string onePictureProject() {
    ProjectHolder p;
    auto img = imageInfo(5 * kSec);
    auto d = transDesc(kSec);
    ITavoVideoClip* c = nullptr;
    EXPECT_EQ(p.videoTrack()->InsertPictureClip(-1, u"/p/a.jpg", &img, &d, nullptr, &c), S_OK);
    std::string text;
    const auto sink = [](void* context, const char* data, size_t size) {
        static_cast<std::string*>(context)->assign(data, size);
    };
    EXPECT_EQ(SaveTavoProjectText(p.project, sink, &text), S_OK);
    return text;
}

std::string withDuration(std::string text, const std::string& value) {
    const std::string from = "<Duration>50000000</Duration>";
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos)
        text.replace(at, from.size(), "<Duration>" + value + "</Duration>");
    return text;
}

TEST(ProjectNumbers, AreReadWholeOrRefusedByName) {
    const std::string base = onePictureProject();
    const struct {
        const char* value;
        int64_t duration; // 0: refused
    } cases[] = {
        {"50000000", 5 * kSec}, {" 50000000 ", 5 * kSec}, {"5e7", 5 * kSec},    {"5.0E+7", 5 * kSec},
        {"+50000000", 5 * kSec}, {"1e308", 0},           {"abc", 0},           {"NaN", 0},
        {"", 0},                {"5e7x", 0},             {"12abc", 0},         {"9223372036854775808", 0},
        {"2.5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("<Duration>") + c.value);
        const std::string text = withDuration(base, c.value);
        ProjectHolder p("");
        const HRESULT hr = LoadTavoProjectText(p.project, text.data(), text.size());
        if (c.duration) {
            ASSERT_EQ(hr, S_OK);
            EXPECT_EQ(GetTavoProjectLoadProblem(), nullptr);
            EXPECT_EQ(p.project->GetRenderDuration(), c.duration);
            continue;
        }
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(p.video->GetTrackCount(), 0) << "a refused file leaves the project empty";
        const char16_t* problem = GetTavoProjectLoadProblem();
        ASSERT_NE(problem, nullptr);
        const std::u16string expected = u"video clip 1 of track 1: <Duration> '" + u16(c.value) + u"'";
        EXPECT_EQ(std::u16string(problem).find(expected), 0u) << std::string(problem, problem + std::char_traits<char16_t>::length(problem));
    }
}

} // namespace
