#include "vspl/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vspl::profile;

namespace {

class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vspl-profile-XXXXXX";
        dir_ = mkdtemp(tmpl);
        file_ = (dir_ / "vspl.ini").string();
    }
    void TearDown() override
    {
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string Read() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string Get(const char* section, const char* key, const char* def, std::size_t size = 255)
    {
        std::string buf(size, 'x');
        const auto n = GetPrivateProfileString(section, key, def, buf.data(), size, file_);
        EXPECT_EQ(buf[n], '\0');
        return buf.substr(0, n);
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(Profile, ReadsWithWindowsSemantics)
{
    Write("; a comment line\n"
          "[AppSetting]\n"
          "  FPath  =  /music/  \n"
          "Quoted=\"  spaced value  \"\n"
          "Single='x'\n"
          "OnlyOneQuote=\"abc\n"
          "Dup=first\n"
          "Dup=second\n"
          "Empty=\n"
          "no equals sign here\n"
          "[appsetting]\n"
          "Later=ignored, the first section of a name counts\n"
          "[Other]\n"
          "FPath=other\n");
    struct Case {
        const char *section, *key, *def, *expected;
    };
    const Case cases[] = {
        {"AppSetting", "FPath", "d", "/music/"},
        {"appsetting", "fpath", "d", "/music/"},          // case-insensitive names
        {" AppSetting ", " FPath ", "d", "/music/"},      // blanks around names
        {"AppSetting", "Quoted", "d", "  spaced value  "}, // one pair of quotes removed
        {"AppSetting", "Single", "d", "x"},
        {"AppSetting", "OnlyOneQuote", "d", "\"abc"},
        {"AppSetting", "Dup", "d", "first"},
        {"AppSetting", "Empty", "d", ""},
        {"AppSetting", "Missing", "  def  ", "def"},
        {"AppSetting", "Later", "d", "d"},
        {"Other", "FPath", "d", "other"},
        {"NoSection", "FPath", "-999", "-999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
}

TEST_F(Profile, AnswerIsCutToTheBufferWithoutSplittingUtf8)
{
    Write("[S]\nLong=" + std::string(10000, 'a') + "\nJp=ab\xE6\x97\xA5\n");
    EXPECT_EQ(Get("S", "Long", "").size(), 254u);
    EXPECT_EQ(Get("S", "Jp", "", 5), "ab"); // 4 bytes of room would split the character
    EXPECT_EQ(Get("S", "Jp", "", 6), "ab\xE6\x97\xA5");
}

TEST_F(Profile, MissingAndBinaryFilesGiveDefaults)
{
    EXPECT_EQ(Get("S", "K", "dflt"), "dflt");
    Write(std::string("\0\x01\xFF[\x80=\0\n=\n[", 12));
    EXPECT_EQ(Get("S", "K", "dflt"), "dflt");
}

TEST_F(Profile, WriteCreatesFileAndSectionAndKeepsOtherLines)
{
    ASSERT_TRUE(WritePrivateProfileString("frmPosition", "frmTop", "120", file_));
    EXPECT_EQ(Read(), "[frmPosition]\nfrmTop=120\n");

    Write("; keep me\n[A]\nx = 1\n\n[B]\ny=2\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "X", "10", file_));   // replaces, case-insensitive
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "3", file_));    // appended inside its section
    ASSERT_TRUE(WritePrivateProfileString("C", "w", "4", file_));    // new section at the end
    EXPECT_EQ(Read(), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n\n[C]\nw=4\n");
}

TEST_F(Profile, KeepsCrLfFiles)
{
    Write("[A]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", file_));
    EXPECT_EQ(Read(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(Profile, UnsafeValuesAreNotWrittenAndTheOldLineStays)
{
    Write("[A]\nx=1\n");
    for (const char* bad : {"2\n[Evil]\ny=1", "a\rb", "line\n"})
        EXPECT_FALSE(WritePrivateProfileString("A", "x", bad, file_));
    EXPECT_FALSE(WritePrivateProfileString("A", "k=v", "1", file_));
    EXPECT_FALSE(WritePrivateProfileString("A]\n[B", "k", "1", file_));
    EXPECT_EQ(Read(), "[A]\nx=1\n");
}

TEST_F(Profile, ManyWritesWithOneSave)
{
    ProfileFile p(file_);
    for (int i = 0; i < 21; ++i)
        ASSERT_TRUE(p.set("S", "k" + std::to_string(i), std::to_string(i * 7)));
    ASSERT_TRUE(p.save());
    EXPECT_EQ(Get("S", "k20", ""), "140");
    EXPECT_EQ(Get("S", "K3", ""), "21");
}

TEST_F(Profile, FailedSaveLeavesNoTemporaryFile)
{
    // A folder standing where the file should be: the rename fails whoever runs the test.
    fs::create_directory(file_);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", file_));
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Profile, UnwritableFolderLeavesTheFileAsItWas)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Write("[A]\nx=1\n");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", file_));
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(Read(), "[A]\nx=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A FIFO (or a folder) where the settings file should be: read as an empty file at once, never
// waited on. Run in a child, so that a read that blocks fails the test instead of holding it.
TEST_F(Profile, AFifoInPlaceOfTheFileReadsAsEmptyAtOnce)
{
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        char buf[16];
        const std::size_t n = GetPrivateProfileString("A", "x", "dflt", buf, sizeof buf, file_);
        _exit(std::string(buf, n) == "dflt" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A write killed half-way (here by the file size limit, which kills the writer with SIGXFSZ in
// the middle of its write) leaves its temporary copy; once that is a minute old it is removed.
// Files that only look alike, others' files and younger ones stay.
TEST_F(Profile, AKilledWriteLeavesATemporaryFileThatIsRemovedLater)
{
    Write("[A]\nx=1\n");
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        ProfileFile ini(file_);
        ini.set("A", "long", std::string(64 * 1024, 'v'));
        ini.save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename() != "vspl.ini")
            left.push_back(e.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    const std::string temp = left[0];
    EXPECT_EQ(Read(), "[A]\nx=1\n"); // the settings themselves are whole

    const auto make = [&](const std::string& name, bool old) {
        std::ofstream(dir_ / name) << "x";
        if (old) {
            const timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
            utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0);
        }
    };
    // Not yet a minute old: a write of another copy of the player may still be running.
    EXPECT_EQ(RemoveLeftoverTemporaries(file_), 0u);
    EXPECT_TRUE(fs::exists(dir_ / temp));
    make(temp, true);
    const char* others[] = {"vspl.ini.backup", ".vspl.ini.profile-ABC", ".vspl.ini.profile-ABCDEFG",
                            ".other.ini.profile-ABCDEF", ".vspl.ini.profile-AB_DEF"};
    for (const char* name : others)
        make(name, true);
    make(".vspl.ini.profile-young1", false);
    fs::create_directory(dir_ / ".vspl.ini.profile-folder");
    fs::create_symlink(dir_ / "vspl.ini", dir_ / ".vspl.ini.profile-link01");
    if (geteuid() == 0) {
        make(".vspl.ini.profile-notmine", true);
        ASSERT_EQ(lchown((dir_ / ".vspl.ini.profile-notmine").c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(RemoveLeftoverTemporaries(file_), 1u);
    EXPECT_FALSE(fs::exists(dir_ / temp));
    for (const char* name : others)
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    for (const char* name : {".vspl.ini.profile-young1", ".vspl.ini.profile-folder", ".vspl.ini.profile-link01"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
    if (geteuid() == 0) {
        EXPECT_TRUE(fs::exists(dir_ / ".vspl.ini.profile-notmine"));
    }
    EXPECT_EQ(Read(), "[A]\nx=1\n");
}

// Settings kept elsewhere (a repository of dotfiles) and linked into place: a link to a regular
// file of this user's own is written through and stays a link; any other link is replaced by a
// plain file, and what it pointed at is left as it was.
TEST_F(Profile, WritesThroughALinkToTheUsersOwnFile)
{
    const fs::path repo = dir_ / "dotfiles";
    fs::create_directory(repo);
    const fs::path target = repo / "vspl.ini";
    std::ofstream(target) << "[A]\nx=old\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(fs::path("dotfiles") / "vspl.ini", file_); // a relative link
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "new", file_));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), fs::path("dotfiles") / "vspl.ini");
    std::ifstream in(target);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "[A]\nx=new\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& e : fs::directory_iterator(repo)) // no temporary copy left behind
        EXPECT_EQ(e.path().filename(), "vspl.ini");
    EXPECT_EQ(Get("A", "x", "d"), "new");

    // A chain of links ends at the same file.
    fs::remove(file_);
    fs::create_symlink(dir_ / "middle.ini", file_);
    fs::create_symlink(target, dir_ / "middle.ini");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", file_));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_TRUE(fs::is_symlink(dir_ / "middle.ini"));
    EXPECT_EQ(Get("A", "y", "d"), "2");
    EXPECT_EQ(RemoveLeftoverTemporaries(file_), 0u);

    // Links to nothing, to a folder, to a FIFO: the link is replaced, the thing it named is not
    // touched.
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    for (const fs::path& at : {dir_ / "missing.ini", dir_ / "folder", fifo}) {
        fs::remove(file_);
        fs::create_symlink(at, file_);
        ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", file_)) << at;
        EXPECT_FALSE(fs::is_symlink(file_)) << at;
        EXPECT_EQ(Read(), "[A]\nx=1\n") << at;
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing.ini"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));

    // Another user's file behind the link (only root can make one): not written through.
    if (geteuid() == 0) {
        const fs::path theirs = dir_ / "theirs.ini";
        std::ofstream(theirs) << "[A]\nx=theirs\n";
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        fs::remove(file_);
        fs::create_symlink(theirs, file_);
        ASSERT_TRUE(WritePrivateProfileString("A", "x", "mine", file_));
        EXPECT_FALSE(fs::is_symlink(file_));
        std::ifstream in2(theirs);
        std::stringstream t;
        t << in2.rdbuf();
        EXPECT_EQ(t.str(), "[A]\nx=theirs\n");
    }
}

} // namespace
