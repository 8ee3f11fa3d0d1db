// The files the application writes on its own (project lock, automatic save, recent list, profile
// store, saved project), each row of the table a hostile or unlucky arrangement made in a scratch
// folder: links planted by another user, copies of a project, read-only files, a full disk, killed
// editors. Each row checks the one outcome that matters: the victim's file byte for byte
// unchanged, the refusal or message given, nothing left behind. As root (how CI runs) rows chown
// files to another uid to play the other user; without root those rows are skipped, and say so.
// Then an editor is killed at random moments of its saves and automatic saves.
#include "component/own_files.h"
#include "data/tavo_data.h"
#include "option_file/profile_store.h"
#include "editors_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace uitest;

namespace {

// Files chowned to this uid count as another user's. Only root may chown, which is why rows that
// rely on it set needsRoot.
constexpr uid_t kOtherUser = 4242; // plays the other user when the tests run as root

// Uses Qt's file-name encoding, so the POSIX calls below get the same bytes Qt itself would use
// for the path.
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

mode_t modeOf(const QString& path) {
    struct stat st {};
    // lstat reports a symlink's own mode rather than its target's. The mask keeps the permission,
    // setuid/setgid and sticky bits, so 0700 compares directly. A missing path yields 0, which
    // matches no expected mode.
    return ::lstat(local(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Hidden files beside a project that are neither the project nor its lock: temporaries.
QStringList temporariesIn(const QString& folder) {
    QStringList found;
    // Hidden and system files are listed too, since temporaries start with a dot. For example
    // ".movie.ptprj.saving-123-Ab3dEf" counts, while ".movie.ptprj.lock" and "movie.ptprj" do not.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(u'.') && !name.endsWith(QLatin1String(".lock")))
            found << name;
    return found;
}

// A process id that no process has any more.
pid_t deadPid() {
    // The child exits immediately and waitpid reaps it, so when the pid is returned no running
    // process or zombie holds it.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Builds the double-null list that the recent-projects functions take: each path followed by a
// null, then one more null. For example {"/a", "/b"} gives "/a\0/b\0\0", and an empty list gives a
// single "\0".
std::u16string nulList(const QStringList& paths) {
    std::u16string list;
    for (const QString& p : paths)
        list += p.toStdU16String() + u'\0';
    return list + u'\0';
}

// Public: the rows of the table below work with it.
class OwnFiles : public EditorsTest {
public:
    // Editor setup runs once for the whole suite. Rows are isolated from each other only by the
    // TearDown and SetUp calls in HostileArrangements.
    static void SetUpTestSuite() { setUpEditors(QStringLiteral("own-files")); }

    int32_t captions() {
        ITavoTextGroup* g = nullptr;
        ITavoTextTrack* t = nullptr;
        project()->GetTextGroup(&g);
        // Counts clips on the level-0 text track, or 0 if that track cannot be had. makeProject
        // adds its caption at level 0, so a freshly opened made project counts 1, and one more
        // AddText makes 2.
        return g->GetTrackByLevel(0, &t) == S_OK ? t->GetClipCount() : 0;
    }
    // A saved project at path with one caption.
    QByteArray makeProject(const QString& path, const char16_t* caption = u"saved words") {
        // Parent folders are created first so nested paths like a/movie.ptprj work. The project is
        // then closed, so the file on disk is the only state left, and the returned bytes let a
        // row check that it is still byte for byte the same.
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_EQ(ctrl->NewProject(), S_OK);
        EXPECT_EQ(ctrl->AddText(0, -1, caption), S_OK);
        EXPECT_EQ(ctrl->SaveProject(u16(path).c_str()), S_OK);
        EXPECT_EQ(ctrl->CloseProject(), S_OK);
        return readAll(path);
    }
    QString victim(const QString& name = QStringLiteral("victim/.bashrc")) {
        // Writes a known sentence into a file under the scratch folder (victim/.bashrc by
        // default). Rows later compare the file against that same sentence.
        const QString path = folder + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writeFile(path, "the victim's own words\n"));
        return path;
    }
    // Waits until the control wrote its automatic save (or gave up with a problem).
    QString waitForAutosave() {
        // 1024 UTF-16 units, zeroed so that path[0] stays 0 until GetAutosavePath fills it in.
        char16_t path[1024] = {};
        QElapsedTimer clock;
        clock.start();
        // Processes events for up to 20 ms between polls. It stops on a path, on a reported
        // problem, or after 10 s; in the last two cases the returned string is empty.
        while (!path[0] && !safety->AutosaveProblem() && clock.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            safety->GetAutosavePath(path);
        }
        return QString::fromUtf16(path);
    }
    std::vector<TavoAutosaveInfo> listed(HRESULT want = S_OK) {
        // Starts at -1 so that a call which never sets count still gives an empty vector through
        // max(count, 0).
        int32_t count = -1;
        std::vector<TavoAutosaveInfo> list(8);
        // At most 8 entries are asked for, and the result code must equal want. That lets rows
        // expect E_ACCESSDENIED through the same helper.
        EXPECT_EQ(ListTavoUIAutosaves(list.data(), 8, &count), want);
        list.resize(static_cast<size_t>(std::max(count, 0)));
        return list;
    }
    static void killChild(QProcess* p) {
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        ASSERT_TRUE(p->waitForFinished(10'000));
    }
    // Another editor edits the project at path, saves automatically and is killed.
    void crashedEditor(const QString& path) {
        // The child edits path in "edit" mode. The test waits for its "autosaved " line before
        // killing it, so an automatic save exists when it dies.
        QProcess* other = startChild(path, "edit");
        ASSERT_FALSE(waitForLine(other, QStringLiteral("autosaved ")).isEmpty());
        killChild(other);
    }
};

// One table row. It holds the label used in traces and skip messages, whether the row must chown
// files to kOtherUser, and the check itself, which receives the fixture.
struct Row {
    const char* arrangement;
    bool needsRoot;
    void (*run)(OwnFiles& t);
};

const std::vector<Row>& rows() {
    // Built once on the first call and kept for the process. Lambdas without captures convert to
    // the plain run function pointer.
    static const std::vector<Row> table = {
        {"a lock planted as a link to the victim's file in a shared sticky folder", false,
         [](OwnFiles& t) {
             const QString shared = t.folder + QStringLiteral("/shared");
             QDir().mkpath(shared);
             ::chmod(local(shared).c_str(), 01777);
             const QString file = shared + QStringLiteral("/movie.ptprj");
             t.makeProject(file);
             const QString bashrc = t.victim();
             const QString lock = shared + QStringLiteral("/.movie.ptprj.lock");
             ASSERT_TRUE(QFile::link(bashrc, lock));
             // As root, the link is re-owned so it looks planted by another user. Without root it
             // stays the runner's own, and the row still checks that nothing is written through
             // it.
             if (::geteuid() == 0)
                 ::lchown(local(lock).c_str(), kOtherUser, kOtherUser);
             ASSERT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK);
             EXPECT_EQ(readAll(bashrc), "the victim's own words\n") << "never written through the link";
             EXPECT_FALSE(isLink(lock)) << "the planted link is replaced by this editor's lock";
             // The lock must now be a regular file whose first line is this process's pid.
             EXPECT_TRUE(readAll(lock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
         }},
        {"the project was copied: recovery saves to the copy that was open, not the location inside it", false,
         [](OwnFiles& t) {
             const QString original = t.folder + QStringLiteral("/a/movie.ptprj");
             const QString copy = t.folder + QStringLiteral("/b/movie.ptprj");
             const QByteArray saved = t.makeProject(original);
             QDir().mkpath(QFileInfo(copy).absolutePath());
             ASSERT_TRUE(QFile::copy(original, copy));
             // The killed editor had the copy open, so its automatic save must record the copy's
             // path, and Save after recovery must write there.
             t.crashedEditor(copy);
             const auto list = t.listed();
             ASSERT_EQ(list.size(), 1u);
             ASSERT_EQ(QString::fromUtf16(list[0].projectPath), copy);
             ASSERT_EQ(t.safety->RecoverAutosave(list[0].autosavePath), S_OK);
             ASSERT_EQ(t.ctrl->SaveProject(list[0].projectPath), S_OK);
             EXPECT_EQ(readAll(original), saved) << "the original is untouched";
             EXPECT_TRUE(readAll(copy).contains("written before the crash"));
         }},
        {"two copies of one project open at once: each keeps its own automatic save", false,
         [](OwnFiles& t) {
             const QString a = t.folder + QStringLiteral("/a/movie.ptprj");
             const QString b = t.folder + QStringLiteral("/b/movie.ptprj");
             t.makeProject(a);
             QDir().mkpath(QFileInfo(b).absolutePath());
             ASSERT_TRUE(QFile::copy(a, b));
             // Both copies are named movie.ptprj. Two separate crashed editors must leave two
             // autosave entries whose project paths, once sorted, are exactly a and b, so neither
             // save replaced the other.
             t.crashedEditor(a);
             t.crashedEditor(b);
             const auto list = t.listed();
             ASSERT_EQ(list.size(), 2u) << "the killed editors' edits both exist";
             QStringList projects{QString::fromUtf16(list[0].projectPath), QString::fromUtf16(list[1].projectPath)};
             projects.sort();
             EXPECT_EQ(projects, (QStringList{a, b}));
         }},
        {"an automatic save of the user's own naming a file that is no project", false,
         [](OwnFiles& t) {
             const QString notes = t.victim(QStringLiteral("notes.txt"));
             // The folder is made private beforehand, so any refusal comes from the planted file's
             // content and not from the folder.
             ASSERT_TRUE(pt::files::makePrivateFolder(local(t.autosaveFolder())));
             const QString planted = t.autosaveFolder() + QStringLiteral("/{00000000-0000-0000-0000-000000000001}-0.ptprj");
             // The file is the runner's own and valid XML, but its Location names a text file. The
             // file must not be listed, and recovery must answer E_ACCESSDENIED.
             ASSERT_TRUE(writeFile(planted, "<?xml version=\"1.0\"?><Pictavo><Location>" + notes.toUtf8() +
                                                "</Location></Pictavo>"));
             EXPECT_TRUE(t.listed().empty()) << "never offered";
             EXPECT_EQ(t.safety->RecoverAutosave(u16(planted).c_str()), E_ACCESSDENIED);
             EXPECT_EQ(readAll(notes), "the victim's own words\n");
         }},
        {"another user's automatic save planted in the folder, naming the victim's project", true,
         [](OwnFiles& t) {
             const QString mine = t.folder + QStringLiteral("/mine.ptprj");
             const QByteArray saved = t.makeProject(mine);
             ASSERT_TRUE(pt::files::makePrivateFolder(local(t.autosaveFolder())));
             const QString planted = t.autosaveFolder() + QStringLiteral("/{00000000-0000-0000-0000-000000000002}-0.ptprj");
             ASSERT_TRUE(writeFile(planted, "<?xml version=\"1.0\"?><Pictavo><Location>" + mine.toUtf8() +
                                                "</Location><Text><Track level=\"0\"/></Text></Pictavo>"));
             // Content that points at the runner's real project. Only its owner marks it as
             // another user's, so this row needs root.
             ASSERT_EQ(::chown(local(planted).c_str(), kOtherUser, kOtherUser), 0);
             EXPECT_TRUE(t.listed().empty()) << "never offered";
             EXPECT_EQ(t.safety->RecoverAutosave(u16(planted).c_str()), E_ACCESSDENIED);
             // Discard is refused as well, so another user's file cannot be deleted this way
             // either.
             EXPECT_EQ(DiscardTavoUIAutosave(u16(planted).c_str()), E_ACCESSDENIED);
             EXPECT_EQ(readAll(mine), saved);
         }},
        {"an autosave folder others may write is made private", false,
         [](OwnFiles& t) {
             QDir().mkpath(t.autosaveFolder());
             ::chmod(local(t.autosaveFolder()).c_str(), 0777);
             t.listed();
             EXPECT_EQ(modeOf(t.autosaveFolder()), 0700u);
         }},
        {"an autosave folder of another user is refused and the failure reported", true,
         [](OwnFiles& t) {
             QDir().mkpath(t.autosaveFolder());
             // The folder now belongs to kOtherUser. Listing must fail, an automatic save must not
             // happen, a problem must be reported, and nothing may be written into the folder.
             ASSERT_EQ(::chown(local(t.autosaveFolder()).c_str(), kOtherUser, kOtherUser), 0);
             t.listed(E_ACCESSDENIED);
             ASSERT_EQ(t.ctrl->NewProject(), S_OK);
             // A short interval keeps the wait brief, and the added caption gives the project an
             // unsaved change to save.
             ASSERT_EQ(t.safety->SetAutosaveInterval(100), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"unsaved"), S_OK);
             EXPECT_TRUE(t.waitForAutosave().isEmpty());
             EXPECT_NE(t.safety->AutosaveProblem(), nullptr);
             EXPECT_TRUE(QDir(t.autosaveFolder()).isEmpty()) << "nothing is written into it";
         }},
        {"a symlinked autosave folder is not followed", false,
         [](OwnFiles& t) {
             const QString elsewhere = t.folder + QStringLiteral("/elsewhere");
             QDir().mkpath(elsewhere);
             // Without root, the other folder is the runner's own; the link alone must still be
             // refused.
             if (::geteuid() == 0)
                 ::chown(local(elsewhere).c_str(), kOtherUser, kOtherUser);
             QDir().mkpath(QFileInfo(t.autosaveFolder()).absolutePath());
             // The autosave folder's own path is made a symlink to elsewhere.
             ASSERT_TRUE(QFile::link(elsewhere, t.autosaveFolder()));
             ASSERT_EQ(t.ctrl->NewProject(), S_OK);
             ASSERT_EQ(t.safety->SetAutosaveInterval(100), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"unsaved"), S_OK);
             EXPECT_TRUE(t.waitForAutosave().isEmpty());
             EXPECT_NE(t.safety->AutosaveProblem(), nullptr) << "the refusal is reported";
             EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing lands in the other folder";
             t.listed(E_ACCESSDENIED);
         }},
        {"automatic saves are private: the folder 0700, the files 0600", false,
         [](OwnFiles& t) {
             ASSERT_EQ(t.ctrl->NewProject(), S_OK);
             ASSERT_EQ(t.safety->SetAutosaveInterval(100), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"unsaved"), S_OK);
             const QString autosave = t.waitForAutosave();
             ASSERT_FALSE(autosave.isEmpty());
             // modeOf masks with 07777, so these compare the exact permission bits.
             EXPECT_EQ(modeOf(autosave), 0600u);
             EXPECT_EQ(modeOf(t.autosaveFolder()), 0700u);
         }},
        {"a read-only project is not replaced on Save", false,
         [](OwnFiles& t) {
             const QString file = t.folder + QStringLiteral("/readonly.ptprj");
             const QByteArray saved = t.makeProject(file);
             ::chmod(local(file).c_str(), 0444);
             ASSERT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"more"), S_OK);
             QCoreApplication::processEvents();
             // Save must refuse with E_WRITE_PROTECT and leave the bytes, the mode, the changed
             // mark and the folder free of temporaries.
             EXPECT_EQ(t.ctrl->SaveProject(u16(file).c_str()), E_WRITE_PROTECT);
             EXPECT_EQ(readAll(file), saved);
             EXPECT_EQ(modeOf(file), 0444u);
             EXPECT_EQ(t.safety->IsModified(), 1) << "the project keeps its changed mark";
             EXPECT_TRUE(temporariesIn(t.folder).isEmpty());
         }},
        {"a project opened through a symbolic link is saved into the file it names", false,
         [](OwnFiles& t) {
             const QString real = t.folder + QStringLiteral("/real/movie.ptprj");
             const QString link = t.folder + QStringLiteral("/links/movie.ptprj");
             t.makeProject(real);
             QDir().mkpath(QFileInfo(link).absolutePath());
             // A relative target, resolved from the links folder.
             ASSERT_TRUE(QFile::link(QStringLiteral("../real/movie.ptprj"), link));
             ASSERT_EQ(t.ctrl->OpenProject(u16(link).c_str()), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"through the link"), S_OK);
             ASSERT_EQ(t.ctrl->SaveProject(u16(link).c_str()), S_OK);
             // Saving must go into real's folder: the link survives, real gets the new caption,
             // and no temporary is left beside it.
             EXPECT_TRUE(isLink(link)) << "the link stays a link";
             EXPECT_TRUE(readAll(real).contains("through the link"));
             EXPECT_TRUE(temporariesIn(QFileInfo(real).absolutePath()).isEmpty());
         }},
        {"a lock naming a live process of another program (a reused process id) is taken over", false,
         [](OwnFiles& t) {
             const QString file = t.folder + QStringLiteral("/reused.ptprj");
             t.makeProject(file);
             const QString lock = t.folder + QStringLiteral("/.reused.ptprj.lock");
             // This process's host, boot and start time. The locks below are written in the line
             // order pid, host, start time, boot.
             const pt::files::Holder self = pt::files::thisProcess();
             // Process 1 lives, but it is no editor: it started at another moment.
             ASSERT_TRUE(writeFile(lock, "1\n" + QByteArray::fromStdString(self.host) + "\n"));
             EXPECT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK) << "a lock of an earlier version";
             ASSERT_EQ(t.ctrl->CloseProject(), S_OK);
             ASSERT_TRUE(writeFile(lock, "1\n" + QByteArray::fromStdString(self.host) + "\n12345\n" +
                                             QByteArray::fromStdString(self.boot) + "\n"));
             EXPECT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK) << "another start time";
             ASSERT_EQ(t.ctrl->CloseProject(), S_OK);
             // Pid 1, or 2 if this process is pid 1, so the lock never names this process. It uses
             // this process's start time but a different boot, so the lock counts as left over
             // from an earlier boot.
             ASSERT_TRUE(writeFile(lock, QByteArray::number(QCoreApplication::applicationPid() == 1 ? 2 : 1) + "\n" +
                                             QByteArray::fromStdString(self.host) + "\n" +
                                             QByteArray::number(qulonglong(self.started)) + "\nanother-boot\n"));
             EXPECT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK) << "an earlier boot";
             ASSERT_EQ(t.ctrl->CloseProject(), S_OK);
             // An empty lock names no holder and is taken over as well.
             ASSERT_TRUE(writeFile(lock, ""));
             EXPECT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK) << "an empty lock";
         }},
        {"a full disk during an automatic save: reported once, nothing left, retried", false,
         [](OwnFiles& t) {
             // Counts changes of AutosaveProblem from unset to set, so a problem repeated on every
             // interval counts once.
             struct Listener : ITavoUISafetyListener {
                 ITavoUISafety* safety = nullptr;
                 int problems = 0;
                 bool had = false;
                 void OnSafetyChanged() override {
                     const bool has = safety->AutosaveProblem() != nullptr;
                     problems += has && !had;
                     had = has;
                 }
             } listener;
             listener.safety = t.safety;
             ASSERT_EQ(t.ctrl->NewProject(), S_OK);
             t.safety->SetListener(&listener);
             ASSERT_TRUE(pt::files::makePrivateFolder(local(t.autosaveFolder())));
             ASSERT_EQ(t.safety->SetAutosaveInterval(100), S_OK);
             // No file may grow: every write fails as on a full disk.
             const auto previous = ::signal(SIGXFSZ, SIG_IGN);
             rlimit old {};
             ::getrlimit(RLIMIT_FSIZE, &old);
             // Only the soft limit drops to 0 and the hard limit is kept, so it can be raised back
             // later without privilege.
             rlimit tiny = old;
             tiny.rlim_cur = 0;
             ::setrlimit(RLIMIT_FSIZE, &tiny);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"unsaved"), S_OK);
             EXPECT_TRUE(t.waitForAutosave().isEmpty());
             // Three more intervals: still failing, told only once.
             QElapsedTimer clock;
             clock.start();
             // About 400 ms of events while the limit is still in place, enough for several more
             // intervals to fail.
             while (clock.elapsed() < 400)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             // Read before the limit is lifted, so the folder shows only what the failing saves
             // left behind.
             const QStringList left = QDir(t.autosaveFolder()).entryList(QDir::Files | QDir::Hidden);
             ::setrlimit(RLIMIT_FSIZE, &old);
             ::signal(SIGXFSZ, previous);
             EXPECT_EQ(listener.problems, 1) << "reported once";
             EXPECT_TRUE(left.isEmpty()) << "no empty lock, no temporary: " << left.join(u' ').toStdString();
             // The problem stays set until the retry works: wait for the file itself.
             QElapsedTimer retry;
             retry.start();
             char16_t path[1024] = {};
             // Polls only for the path. waitForAutosave would stop at once here, because the
             // problem stays set until a save succeeds.
             while (!path[0] && retry.elapsed() < 10'000) {
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                 t.safety->GetAutosavePath(path);
             }
             EXPECT_TRUE(path[0]) << "retried at the next interval";
             EXPECT_EQ(t.safety->AutosaveProblem(), nullptr);
             // Detaches the listener before it goes out of scope when the lambda returns.
             t.safety->SetListener(nullptr);
         }},
        {"temporaries of killed saves are removed by the next open, those of live editors stay", false,
         [](OwnFiles& t) {
             const QString file = t.folder + QStringLiteral("/movie.ptprj");
             t.makeProject(file);
             // Temporaries are named ".<project>.saving-<pid>-<six characters>". This one names a
             // pid that no process has any more.
             const QString dead =
                 t.folder + QStringLiteral("/.movie.ptprj.saving-%1-Ab3dEf").arg(deadPid());
             // This one names the parent's pid, a process that is still running.
             const QString live =
                 t.folder + QStringLiteral("/.movie.ptprj.saving-%1-Zz9yXw").arg(::getppid());
             ASSERT_TRUE(writeFile(dead, QByteArray(4096, 'x')));
             ASSERT_TRUE(writeFile(live, "y"));
             ASSERT_EQ(t.ctrl->OpenProject(u16(file).c_str()), S_OK);
             // The open removes only the temporary whose pid is gone.
             EXPECT_FALSE(QFileInfo::exists(dead));
             EXPECT_TRUE(QFileInfo::exists(live)) << "a running editor may still be saving";
         }},
        {"files that are not projects are refused and the open project stays", false,
         [](OwnFiles& t) {
             const QString mine = t.folder + QStringLiteral("/mine.ptprj");
             t.makeProject(mine);
             ASSERT_EQ(t.ctrl->OpenProject(u16(mine).c_str()), S_OK);
             ITavoProject* open = t.project();
             const QString otherRoot = t.folder + QStringLiteral("/page.ptprj");
             // Well-formed XML, but with the wrong root element.
             const QByteArray page = "<?xml version=\"1.0\"?><html><body>not a project</body></html>";
             ASSERT_TRUE(writeFile(otherRoot, page));
             const QString deep = t.folder + QStringLiteral("/deep.ptprj");
             // The right root element, with 100000 elements nested inside it.
             ASSERT_TRUE(writeFile(deep, "<Pictavo>" + QByteArray("<a>").repeated(100'000) +
                                             QByteArray("</a>").repeated(100'000) + "</Pictavo>"));
             for (const QString& file : {otherRoot, deep}) {
                 SCOPED_TRACE(file.toStdString());
                 // Any failing HRESULT is accepted; the open only has to be negative and must not
                 // replace the open project.
                 EXPECT_LT(t.ctrl->OpenProject(u16(file).c_str()), 0);
                 EXPECT_EQ(t.project(), open) << "the open project stays";
                 EXPECT_EQ(t.captions(), 1);
             }
             EXPECT_EQ(readAll(otherRoot), page);
             // A refused open leaves no lock beside the refused file.
             EXPECT_FALSE(QFileInfo::exists(t.folder + QStringLiteral("/.page.ptprj.lock")));
         }},
        {"a refused or failed open keeps the open project, its changes and its lock", false,
         [](OwnFiles& t) {
             const QString mine = t.folder + QStringLiteral("/mine.ptprj");
             const QString held = t.folder + QStringLiteral("/held.ptprj");
             t.makeProject(mine);
             t.makeProject(held);
             // Another computer's editor holds it: that cannot be checked from here.
             ASSERT_TRUE(writeFile(t.folder + QStringLiteral("/.held.ptprj.lock"), "1\nanother-computer\n1\nboot\n"));
             ASSERT_EQ(t.ctrl->OpenProject(u16(mine).c_str()), S_OK);
             ASSERT_EQ(t.ctrl->AddText(0, -1, u"changed"), S_OK);
             QCoreApplication::processEvents();
             ITavoProject* open = t.project();
             EXPECT_EQ(t.ctrl->OpenProject(u16(held).c_str()), TAVOUI_E_PROJECT_LOCKED);
             // A missing file fails the same way and must not disturb the open project either.
             EXPECT_LT(t.ctrl->OpenProject(u16(t.folder + QStringLiteral("/missing.ptprj")).c_str()), 0);
             EXPECT_EQ(t.project(), open);
             // Two captions: the saved one plus "changed", so the unsaved edit survived both
             // failed opens.
             EXPECT_EQ(t.captions(), 2);
             EXPECT_EQ(t.safety->IsModified(), 1);
             EXPECT_TRUE(readAll(t.folder + QStringLiteral("/.mine.ptprj.lock"))
                             .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
             // Opening the open project's own file again keeps its lock.
             ASSERT_EQ(t.ctrl->OpenProject(u16(mine).c_str()), S_OK);
             EXPECT_TRUE(QFileInfo::exists(t.folder + QStringLiteral("/.mine.ptprj.lock")));
         }},
        {"the recent-projects file is a link to the victim's file", false,
         [](OwnFiles& t) {
             // Removed first so the link can be created at this very path.
             const QString recent = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QStringLiteral("/Pictavo/recent-projects");
             QDir().mkpath(QFileInfo(recent).absolutePath());
             QFile::remove(recent);
             const QString target = t.victim();
             ASSERT_TRUE(QFile::link(target, recent));
             // Writing through the link is refused with E_FAIL, and a later read reports 0
             // entries.
             EXPECT_EQ(WriteTavoUIRecentProjects(nulList({t.folder + QStringLiteral("/x.ptprj")}).c_str()), E_FAIL);
             EXPECT_EQ(readAll(target), "the victim's own words\n");
             int32_t count = -1;
             std::u16string buffer(256, u'\0');
             EXPECT_EQ(ReadTavoUIRecentProjects(buffer.data(), 256, &count), S_OK);
             EXPECT_EQ(count, 0) << "not read through the link either";
             QFile::remove(recent);
             const QStringList kept{t.folder + QStringLiteral("/a.ptprj"), t.folder + QStringLiteral("/b.ptprj")};
             ASSERT_EQ(WriteTavoUIRecentProjects(nulList(kept).c_str()), S_OK);
             ASSERT_EQ(ReadTavoUIRecentProjects(buffer.data(), 256, &count), S_OK);
             EXPECT_EQ(count, 2);
             // buffer.c_str() stops at the first null, so only the first entry is compared.
             EXPECT_EQ(QString::fromUtf16(buffer.c_str()), kept[0]);
         }},
        {"the user profile file is a link to the victim's file", false,
         [](OwnFiles& t) {
             // The static keeps the plugin loaded for the rest of the process, and the load is
             // tried only once. RTLD_LOCAL keeps its symbols out of the global namespace.
             static void* module = dlopen(PICTAVO_APP_DIR "/PlugDll/libSaveOptionXml.so", RTLD_NOW | RTLD_LOCAL);
             ASSERT_NE(module, nullptr);
             const std::filesystem::path user = local(t.folder + QStringLiteral("/config"));
             // The system profile folder, then a user folder inside the scratch folder.
             ProfileStore store({std::filesystem::path(PICTAVO_APP_DIR "/sys/soft/Pictavo"), user});
             ASSERT_TRUE(store.load());
             const QString file = QString::fromStdString((user / "Profile" / "UserProfile.xml").string());
             QFile::remove(file);
             const QString target = t.victim();
             ASSERT_TRUE(QFile::link(target, file));
             // Copies the first loaded profile under a new name, so there is a user profile to
             // save.
             ProfileSetting mine = *store.profileAt(0);
             mine.name = u"Planted";
             store.addUserProfile(mine);
             EXPECT_FALSE(store.saveUserProfiles()) << "refused, not written through the link";
             EXPECT_EQ(readAll(target), "the victim's own words\n");
         }},
    };
    return table;
}

TEST_F(OwnFiles, HostileArrangements) {
    // Checked once. Without root, the rows that need it are reported and counted rather than run.
    const bool root = ::geteuid() == 0;
    int skipped = 0;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.arrangement);
        if (row.needsRoot && !root) {
            std::printf("skipped without root (needs another user's files): %s\n", row.arrangement);
            ++skipped;
            continue;
        }
        // The whole table runs inside one test, so each row gets a fresh fixture by calling
        // TearDown and SetUp by hand.
        TearDown();
        SetUp();
        row.run(*this);
        // Closes whatever project the row left open, but only when the fixture still has a
        // control.
        if (ctrl)
            ctrl->CloseProject();
    }
    if (skipped)
        std::printf("%d rows skipped: run as root to play the other user\n", skipped);
}

// An editor killed at random moments of its saves and of its automatic saves: the project file is
// always a whole project (the old one or a new one), and the next open leaves no temporaries.
TEST_F(OwnFiles, AKilledEditorLeavesAWholeFileAndNoTemporaries) {
    const QString file = folder + QStringLiteral("/killed.ptprj");
    QDir().mkpath(folder);
    ASSERT_EQ(ctrl->NewProject(), S_OK);
    // 300 captions spread over levels 0, 1 and 2 (i % 3) make the save long enough for a kill to
    // land mid-write.
    for (int i = 0; i < 300; ++i) // a project that takes a moment to write
        ASSERT_EQ(ctrl->AddText(i % 3, -1, u"a caption long enough to make the file take a moment to write"), S_OK);
    ASSERT_EQ(ctrl->SaveProject(u16(file).c_str()), S_OK);
    ASSERT_EQ(ctrl->CloseProject(), S_OK);
    // A fixed seed, so the kill delays repeat exactly from one run of the test to the next.
    std::mt19937 random(20261213);
    for (int run = 0; run < 20; ++run) {
        // Even runs use saveloop and odd runs use autosaveloop, 10 of each.
        const char* mode = run % 2 ? "autosaveloop" : "saveloop";
        SCOPED_TRACE(std::string(mode) + " run " + std::to_string(run));
        QProcess* other = startChild(file, mode);
        // Waits for the child's first "round " line, so it is already at work before the random
        // delay starts.
        ASSERT_FALSE(waitForLine(other, QStringLiteral("round ")).isEmpty());
        QElapsedTimer clock;
        clock.start();
        // A delay from 0 to 150 ms, both ends included.
        const int wait = std::uniform_int_distribution<int>(0, 150)(random);
        while (clock.elapsed() < wait)
            other->waitForReadyRead(5); // the random moment
        killChild(other);
        ITavoProject* check = nullptr;
        // A separate project object, apart from ctrl, loads the file to show it parses as a whole
        // project.
        ASSERT_EQ(CreateTavoProject(&check), S_OK);
        EXPECT_EQ(LoadTavoProject(check, u16(file).c_str()), S_OK) << "the file is a whole project";
        CloseTavoProject(&check);
        // A write cut off partway would lack this closing root element.
        EXPECT_TRUE(readAll(file).trimmed().endsWith("</Pictavo>"));
        ASSERT_EQ(ctrl->OpenProject(u16(file).c_str()), S_OK) << "the killed editor's lock is taken over";
        EXPECT_EQ(temporariesIn(folder), QStringList()) << "the next open removes the killed editor's temporaries";
        ASSERT_EQ(ctrl->CloseProject(), S_OK);
        // The automatic saves of the killed editors: whole, and their temporaries gone too.
        listed();
        for (const QString& name : QDir(autosaveFolder()).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_FALSE(name.contains(QLatin1String(".saving-"))) << name.toStdString();
            if (name.endsWith(QLatin1String(".ptprj"))) {
                // Every remaining automatic save must end with its closing root element.
                EXPECT_TRUE(readAll(autosaveFolder() + u'/' + name).trimmed().endsWith("</Pictavo>"));
            }
        }
    }
}

} // namespace
