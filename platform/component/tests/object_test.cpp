// Reference counting and QueryInterface, variants and property tables, the registry file and
// creation by class id through a real server module.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "component/dispatch.h"
#include "component/registry.h"
#include "test_server.h"

namespace fs = std::filesystem;

namespace {

struct IAnimal : IUnknown {
    static constexpr IID kIid = PT_GUID(0xA3EA45F5, 0x04D6, 0x46FB, 0xBC, 0x7C, 0xFC, 0x53, 0x23, 0x13, 0xE5, 0xA5);
    virtual int legs() = 0;
};
struct IDog : IAnimal {
    static constexpr IID kIid = PT_GUID(0x7FB6F2AB, 0x0E6F, 0x462B, 0xA4, 0x75, 0x10, 0x12, 0x0D, 0x45, 0xEA, 0xA7);
    using Base = IAnimal;
    virtual const char* bark() = 0;
};
struct IOwned : IUnknown {
    static constexpr IID kIid = PT_GUID(0xB9521D29, 0x4B9C, 0x4969, 0x9D, 0x1B, 0x94, 0x8C, 0x44, 0xA5, 0x73, 0x4D);
    virtual int owner() = 0;
};

class Dog : public pt::Implements<IDog, IOwned> {
public:
    explicit Dog(int* destroyed) : m_destroyed(destroyed) {}
    ~Dog() override { ++*m_destroyed; }
    int legs() override { return 4; }
    const char* bark() override { return "woof"; }
    int owner() override { return 42; }

private:
    int* m_destroyed;
};

TEST(Implements, AnswersListedInterfacesAndTheirBases) {
    int destroyed = 0;
    {
        pt::ComPtr<Dog> dog = pt::make<Dog>(&destroyed);
        EXPECT_EQ(dog.as<IAnimal>()->legs(), 4);
        EXPECT_STREQ(dog.as<IDog>()->bark(), "woof");
        EXPECT_EQ(dog.as<IOwned>()->owner(), 42);
        EXPECT_TRUE(dog.as<IUnknown>());
        EXPECT_FALSE(dog.as<IDispatch>());

        // IUnknown is the same object whichever interface it is asked from (identity rule).
        pt::ComPtr<IUnknown> a = dog.as<IOwned>().as<IUnknown>();
        pt::ComPtr<IUnknown> b = dog.as<IDog>().as<IUnknown>();
        EXPECT_EQ(a.get(), b.get());

        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(dog->QueryInterface(IDispatch::kIid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(dog->QueryInterface(IDog::kIid, nullptr), E_POINTER);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

struct IAward : IUnknown {
    static constexpr IID kIid = PT_GUID(0x57ECB3AD, 0x2507, 0x4044, 0xBC, 0x37, 0x6E, 0xC3, 0x88, 0x82, 0xC2, 0x41);
    virtual int medals() = 0;
};

class ShowDog : public pt::Extends<Dog, IAward> {
public:
    using Extends::Extends;
    int medals() override { return 3; }
};

TEST(Implements, ExtendsAddsInterfacesWithOneIdentityAndCount) {
    int destroyed = 0;
    {
        pt::ComPtr<ShowDog> dog = pt::make<ShowDog>(&destroyed);
        pt::ComPtr<IAward> award = dog.as<IAward>();
        ASSERT_TRUE(award);
        EXPECT_EQ(award->medals(), 3);
        EXPECT_EQ(award.as<IDog>()->legs(), 4);
        EXPECT_EQ(award.as<IAnimal>()->legs(), 4);
        EXPECT_EQ(award.as<IUnknown>().get(), dog.as<IOwned>().as<IUnknown>().get());
        EXPECT_FALSE(award.as<IDispatch>());
        dog = nullptr;
        EXPECT_EQ(destroyed, 0); // `award` keeps the whole object
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Implements, ConcurrentAddRefReleaseDestroysExactlyOnce) {
    int destroyed = 0;
    pt::ComPtr<Dog> dog = pt::make<Dog>(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([raw = dog.get()] {
            for (int i = 0; i < 20000; ++i) {
                pt::ComPtr<IOwned> copy = pt::queryInterface<IOwned>(raw);
                ASSERT_TRUE(copy);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(destroyed, 0);
    dog = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(Variant, ConvertsAsAutomationDoes) {
    struct Case {
        pt::Variant from;
        VarType to;
        HRESULT hr;
        pt::Variant expected;
    };
    const Case cases[] = {
        {pt::Variant(int64_t(-5)), VT_I4, S_OK, pt::Variant(int32_t(-5))},
        {pt::Variant(int64_t(1) << 40), VT_I4, DISP_E_OVERFLOW, {}},
        {pt::Variant(int32_t(-1)), VT_UI4, DISP_E_OVERFLOW, {}},
        {pt::Variant(uint64_t(0xFFFFFFFFFFFFFFFFULL)), VT_I8, DISP_E_OVERFLOW, {}},
        {pt::Variant(int64_t(INT64_MIN)), VT_I8, S_OK, pt::Variant(int64_t(INT64_MIN))},
        {pt::Variant(2.5), VT_I4, S_OK, pt::Variant(int32_t(2))},
        {pt::Variant(3.5), VT_I4, S_OK, pt::Variant(int32_t(4))},
        {pt::Variant(-0.6), VT_I8, S_OK, pt::Variant(int64_t(-1))},
        {pt::Variant(1e300), VT_I8, DISP_E_OVERFLOW, {}},
        {pt::Variant(u"123"), VT_UI4, S_OK, pt::Variant(uint32_t(123))},
        {pt::Variant(u"-9"), VT_I8, S_OK, pt::Variant(int64_t(-9))},
        {pt::Variant(u"12x"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {pt::Variant(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {pt::Variant(u"0.25"), VT_R8, S_OK, pt::Variant(0.25)},
        {pt::Variant(int32_t(-42)), VT_BSTR, S_OK, pt::Variant(u"-42")},
        {pt::Variant(0.5), VT_BSTR, S_OK, pt::Variant(u"0.5")},
        {pt::Variant(int32_t(3)), VT_INT, S_OK, pt::Variant::fromInt(3)},
        {pt::Variant(), VT_R8, S_OK, pt::Variant(0.0)},
    };
    for (const Case& c : cases) {
        pt::Variant out;
        EXPECT_EQ(c.from.convert(c.to, out), c.hr) << pt::toUtf8(c.from.toText()) << " -> " << c.to;
        if (c.hr == S_OK) {
            EXPECT_TRUE(out == c.expected) << pt::toUtf8(c.from.toText()) << " -> " << c.to;
        }
    }
    EXPECT_FALSE(pt::Variant(int32_t(3)) == pt::Variant::fromInt(3)); // the type tag counts
}

// The property table through IDispatch, on an object made directly (no registry involved).
class Widget : public pt::Implements<pt::DispatchOf<ITestWidget>> {
public:
    HRESULT get_Count(int32_t* out) override {
        *out = m_count;
        return S_OK;
    }
    HRESULT put_Count(int32_t v) override {
        if (v < 0)
            return E_INVALIDARG;
        m_count = v;
        return S_OK;
    }
    HRESULT get_Label(const char16_t** out) override {
        *out = m_label.c_str();
        return S_OK;
    }
    HRESULT put_Label(const char16_t* v) override {
        m_label = v;
        return S_OK;
    }
    int32_t m_count = 0;
    std::u16string m_label;

protected:
    const pt::DispatchTable<ITestWidget>& dispatchTable() const override {
        static const pt::DispatchTable<ITestWidget> table{
            pt::dispProperty(u"Count", &ITestWidget::get_Count, &ITestWidget::put_Count),
            pt::dispProperty<ITestWidget, const char16_t*>(u"Label", &ITestWidget::get_Label, nullptr),
        };
        return table;
    }
};

TEST(Dispatch, NamedPropertiesIgnoreCaseAndConvert) {
    pt::ComPtr<Widget> w = pt::make<Widget>();
    IUnknown* unknown = w.as<IUnknown>().get();
    EXPECT_EQ(pt::putProperty(unknown, u"count", pt::Variant(int64_t(12))), S_OK);
    EXPECT_EQ(w->m_count, 12);
    EXPECT_EQ(pt::putProperty(unknown, u"COUNT", pt::Variant(u"30")), S_OK);
    EXPECT_EQ(w->m_count, 30);
    // Conversion failures and the setter's own refusal leave the value alone.
    EXPECT_EQ(pt::putProperty(unknown, u"Count", pt::Variant(int64_t(1) << 33)), DISP_E_OVERFLOW);
    EXPECT_EQ(pt::putProperty(unknown, u"Count", pt::Variant(u"many")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(pt::putProperty(unknown, u"Count", pt::Variant(int32_t(-1))), E_INVALIDARG);
    EXPECT_EQ(w->m_count, 30);

    pt::Variant v;
    EXPECT_EQ(pt::getProperty(unknown, u"cOuNt", &v), S_OK);
    EXPECT_EQ(v.type(), VT_I4);
    EXPECT_EQ(v.toI4(), 30);

    w->m_label = u"Ünïcode";
    EXPECT_EQ(pt::getProperty(unknown, u"label", &v), S_OK);
    EXPECT_EQ(v.type(), VT_BSTR);
    EXPECT_EQ(v.text(), u"Ünïcode");
    EXPECT_EQ(pt::putProperty(unknown, u"Label", pt::Variant(u"x")), DISP_E_MEMBERNOTFOUND); // read-only here
    EXPECT_EQ(pt::putProperty(unknown, u"Colour", pt::Variant(1)), DISP_E_UNKNOWNNAME);

    DISPID id = 0;
    EXPECT_EQ(w->getIdOfName(u"Nope", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(w->getProperty(99, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(w->getProperty(0, &v), DISP_E_MEMBERNOTFOUND);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(PICTAVO_TEST_DIR) / "component-registry" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        pt::setRegistryPath((m_dir / "components.list").string());
    }
    void TearDown() override {
        pt::freeUnusedModules();
        pt::setRegistryPath({});
    }
    static std::string serverPath() { return std::string(PICTAVO_TEST_DIR) + "/component/PtTestServer.so"; }
    fs::path m_dir;
};

TEST_F(Registry, DefaultFileLivesUnderXdgConfig) {
    pt::setRegistryPath({});
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(pt::registryPath(), std::string(xdg) + "/Pictavo/components.list");
}

TEST_F(Registry, RecordsReplacesAndRemovesClasses) {
    const CLSID a = pt::newGuid(), b = pt::newGuid();
    ASSERT_EQ(pt::registerClass({a, "/opt/x/PtA.so", u"Filter Ä", MERIT_DO_NOT_USE}), S_OK);
    ASSERT_EQ(pt::registerClass({b, "/opt/x/PtB.so", u"B", MERIT_NORMAL}), S_OK);
    ASSERT_EQ(pt::registerClass({a, "/opt/y/PtA.so", u"Filter A2", 0x10}), S_OK);

    auto found = pt::findClass(a);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->modulePath, "/opt/y/PtA.so");
    EXPECT_EQ(found->name, u"Filter A2");
    EXPECT_EQ(found->merit, 0x10u);
    EXPECT_EQ(pt::registeredClasses().size(), 2u);

    EXPECT_EQ(pt::unregisterClass(a), S_OK);
    EXPECT_EQ(pt::unregisterClass(a), S_FALSE);
    EXPECT_FALSE(pt::findClass(a));
    EXPECT_TRUE(pt::findClass(b));
}

TEST_F(Registry, RejectsUnsafeRecordsAndSkipsDamagedLines) {
    EXPECT_EQ(pt::registerClass({pt::newGuid(), "relative/PtA.so", u"A", 0}), E_INVALIDARG);
    EXPECT_EQ(pt::registerClass({pt::newGuid(), "/opt/a\nb.so", u"A", 0}), E_INVALIDARG);
    EXPECT_EQ(pt::registerClass({pt::newGuid(), "/opt/a.so", u"A\tB", 0}), E_INVALIDARG);
    EXPECT_FALSE(pt::lastComponentError().empty());

    const CLSID good = pt::newGuid();
    ASSERT_EQ(pt::registerClass({good, "/opt/good.so", u"Good", 1}), S_OK);
    {
        std::ofstream out(pt::registryPath(), std::ios::app);
        out << "garbage line\n{NOT-A-GUID}\t1\t/x.so\tX\n" << pt::formatGuid(pt::newGuid()) << "\tzz\t/x.so\tX\n";
    }
    EXPECT_EQ(pt::registeredClasses().size(), 1u);
    // A later write keeps the good record (and drops the damage).
    ASSERT_EQ(pt::registerClass({pt::newGuid(), "/opt/other.so", u"Other", 1}), S_OK);
    EXPECT_TRUE(pt::findClass(good));
}

TEST_F(Registry, ConcurrentRegistrationsLoseNothing) {
    std::vector<CLSID> ids(24);
    for (auto& id : ids)
        id = pt::newGuid();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 24; i += 4)
                EXPECT_EQ(pt::registerClass({ids[i], "/opt/m.so", u"M", 0}), S_OK);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pt::registeredClasses().size(), 24u);
}

TEST_F(Registry, CreatesByClassIdAndKeepsTheModuleWhileObjectsLive) {
    ASSERT_EQ(pt::registerServerModule(serverPath()), S_OK) << pt::lastComponentError();
    EXPECT_FALSE(pt::isModuleLoaded(serverPath())); // registration does not keep it loaded

    auto reg = pt::findClass(kClsidTestWidget);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->name, u"Test Widget");
    EXPECT_EQ(reg->merit, MERIT_DO_NOT_USE);
    EXPECT_EQ(fs::path(reg->modulePath), fs::canonical(serverPath()));
    EXPECT_EQ(pt::findClass(kClsidTestGadget)->merit, MERIT_NORMAL);

    pt::ComPtr<ITestWidget> first, second;
    ASSERT_EQ(pt::createInstance(kClsidTestWidget, first), S_OK) << pt::lastComponentError();
    ASSERT_EQ(pt::createInstance(kClsidTestGadget, second), S_OK);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(pt::isModuleLoaded(serverPath()));

    // Loaded once: the process holds a single mapping of the module.
    void* handle = ::dlopen(serverPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    ::dlclose(handle);

    EXPECT_EQ(pt::putProperty(first.get(), u"count", pt::Variant(5)), S_OK);
    int32_t count = 0;
    first->get_Count(&count);
    EXPECT_EQ(count, 5);

    EXPECT_EQ(pt::freeUnusedModules(), 0);
    first = nullptr;
    EXPECT_EQ(pt::freeUnusedModules(), 0); // `second` still lives
    EXPECT_TRUE(pt::isModuleLoaded(serverPath()));
    second = nullptr;
    EXPECT_EQ(pt::freeUnusedModules(), 1);
    EXPECT_FALSE(pt::isModuleLoaded(serverPath()));

    // A class factory held with a server lock keeps the module too.
    pt::ComPtr<IClassFactory> factory;
    ASSERT_EQ(pt::getClassObject(kClsidTestWidget, IClassFactory::kIid, factory.putVoid()), S_OK);
    factory->LockServer(true);
    factory = nullptr;
    EXPECT_EQ(pt::freeUnusedModules(), 0);
    ASSERT_EQ(pt::getClassObject(kClsidTestWidget, IClassFactory::kIid, factory.putVoid()), S_OK);
    factory->LockServer(false);
    factory = nullptr;
    EXPECT_EQ(pt::freeUnusedModules(), 1);

    ASSERT_EQ(pt::unregisterServerModule(serverPath()), S_OK);
    EXPECT_EQ(pt::createInstance(kClsidTestWidget, first), REGDB_E_CLASSNOTREG);
    EXPECT_NE(pt::lastComponentError().find("not registered"), std::string::npos);
}

TEST_F(Registry, NeverTrustsWhatAnotherUserCanWrite) {
    // A registry in a folder anybody can write is not read, and not written either.
    fs::create_directories(m_dir);
    fs::permissions(m_dir, fs::perms::all);
    const CLSID planted = pt::newGuid();
    std::ofstream(pt::registryPath())
        << pt::formatGuid(planted) << "\t00200000\t" << fs::canonical(serverPath()).string() << "\tPlanted\n";
    EXPECT_FALSE(pt::findClass(planted));
    EXPECT_NE(pt::lastComponentError().find("can be written by other users"), std::string::npos)
        << pt::lastComponentError();
    EXPECT_EQ(pt::registerClass({pt::newGuid(), "/opt/a.so", u"A", 0}), E_FAIL);
    fs::permissions(m_dir, fs::perms::owner_all);

    // Nor is a module that lies in such a folder loaded.
    const fs::path open = m_dir / "open";
    fs::create_directories(open);
    fs::copy_file(serverPath(), open / "PtTestServer.so");
    fs::permissions(open, fs::perms::all);
    ASSERT_EQ(pt::registerClass({kClsidTestWidget, (open / "PtTestServer.so").string(), u"W", 0}), S_OK);
    pt::ComPtr<ITestWidget> widget;
    EXPECT_EQ(pt::createInstance(kClsidTestWidget, widget), CO_E_DLLNOTFOUND);
    EXPECT_NE(pt::lastComponentError().find("can be written by other users"), std::string::npos)
        << pt::lastComponentError();
    EXPECT_FALSE(pt::isModuleLoaded((open / "PtTestServer.so").string()));
    fs::permissions(open, fs::perms::owner_all);
}

TEST_F(Registry, ThisProcessKeepsItsOwnRegistrations) {
    // No file can be written: what this process registers still serves it.
    pt::setRegistryPath("/proc/pictavo-no-such-folder/components.list");
    EXPECT_EQ(pt::registerServerModule(serverPath()), E_FAIL);
    pt::ComPtr<ITestWidget> widget;
    EXPECT_EQ(pt::createInstance(kClsidTestWidget, widget), S_OK) << pt::lastComponentError();
    widget = nullptr;

    // Another copy of the application re-pointing the shared file changes nothing for this one.
    pt::setRegistryPath((m_dir / "components.list").string());
    ASSERT_EQ(pt::registerServerModule(serverPath()), S_OK) << pt::lastComponentError();
    const std::string own = pt::findClass(kClsidTestWidget)->modulePath;
    std::ofstream(pt::registryPath(), std::ios::trunc)
        << pt::formatGuid(kClsidTestWidget) << "\t00200000\t/other/copy/PtTestServer.so\tOther\n";
    EXPECT_EQ(pt::findClass(kClsidTestWidget)->modulePath, own);
    EXPECT_EQ(pt::createInstance(kClsidTestWidget, widget), S_OK) << pt::lastComponentError();
}

TEST_F(Registry, ReportsMissingModulesAndLocalClasses) {
    const CLSID ghost = pt::newGuid();
    ASSERT_EQ(pt::registerClass({ghost, "/nonexistent/PtGhost.so", u"Ghost", 0}), S_OK);
    pt::ComPtr<IUnknown> obj;
    EXPECT_EQ(pt::createInstance(ghost, obj), CO_E_DLLNOTFOUND);
    EXPECT_NE(pt::lastComponentError().find("/nonexistent/PtGhost.so"), std::string::npos);

    // A class served from inside the process wins over the file.
    class LocalFactory : public pt::Implements<IClassFactory> {
    public:
        HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
            int dummy = 0;
            (void)dummy;
            pt::ComPtr<Widget> w = pt::make<Widget>();
            return w->QueryInterface(iid, out);
        }
        HRESULT LockServer(bool) override { return S_OK; }
    };
    pt::ComPtr<LocalFactory> factory = pt::make<LocalFactory>();
    ASSERT_EQ(pt::registerClassObject(ghost, factory.get()), S_OK);
    pt::ComPtr<ITestWidget> widget;
    EXPECT_EQ(pt::createInstance(ghost, widget), S_OK);
    EXPECT_EQ(pt::revokeClassObject(ghost), S_OK);
    EXPECT_EQ(pt::revokeClassObject(ghost), S_FALSE);
    EXPECT_EQ(pt::createInstance(ghost, widget), CO_E_DLLNOTFOUND);
}

} // namespace
