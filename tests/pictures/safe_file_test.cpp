// Safe files on their own: names as long as a folder takes, names never
// replaced, nothing left behind by a writer that gives up or by a signal,
// and a program's own signal handler left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <pictures/safe_file.h>

#include "../scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = tests::freshScratchFolder("safe_file_"); }
    void TearDown() override { tests::dropScratchFolder(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.insert(entry.path().filename().string());
        return found;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

bool writeWhole(const std::string& path, const std::string& text, std::string& why) {
    pictures::SafeFile out;
    if (!out.open(path, false, why)) return false;
    std::fputs(text.c_str(), out.stream());
    return out.commit(why);
}

TEST_F(SafeFileTest, NamesAsLongAsTheFolderTakesAreWritten) {
    std::string euros;
    for (int i = 0; i < 85; ++i)
        euros += "\xe2\x82\xac";  // 255 bytes of three-byte characters
    for (const std::string& name : {std::string(255, 'a'), euros}) {
        std::string why;
        EXPECT_TRUE(writeWhole(at(name), "text", why)) << name.size() << " bytes: " << why;
        EXPECT_EQ(read(at(name)), "text");
    }
    EXPECT_EQ(names().size(), 2u) << "the two files and no temporary one";
}

TEST_F(SafeFileTest, ANewFileNeverReplacesOneAndTakesTheNextFreeName) {
    std::ofstream(at("p.png")) << "first";
    fs::create_symlink("elsewhere", at("p-2.png"));  // taken, though it leads nowhere
    pictures::SafeFile out;
    std::string why, path;
    ASSERT_TRUE(out.openNew(dir_.string(), "p.png", why)) << why;
    std::fputs("second", out.stream());
    ASSERT_TRUE(out.commitAsNew(
        [](int k) { return k == 1 ? std::string("p.png") : "p-" + std::to_string(k) + ".png"; }, 10,
        path, why))
        << why;
    EXPECT_EQ(path, at("p-3.png"));
    EXPECT_EQ(read(at("p.png")), "first");
    EXPECT_EQ(read(at("p-3.png")), "second");
    EXPECT_TRUE(fs::is_symlink(at("p-2.png")));
    EXPECT_EQ(names(), (std::set<std::string>{"p.png", "p-2.png", "p-3.png"}));
}

TEST_F(SafeFileTest, AWriterThatGivesUpLeavesTheOldFileAndNoTemporary) {
    std::ofstream(at("f.ppm")) << "old";
    {
        pictures::SafeFile out;
        std::string why;
        ASSERT_TRUE(out.open(at("f.ppm"), false, why)) << why;
        std::fputs("half", out.stream());
        EXPECT_EQ(names().size(), 2u) << "a temporary file while it is written";
    }  // as when an exception unwinds past it
    EXPECT_EQ(read(at("f.ppm")), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"f.ppm"}));
}

// A child writes half a file, then is sent `signal`; `caught` puts a
// handler of the program's own in place first, which sets a flag and
// returns. Its wait status.
int childSignalled(const std::string& path, int signal, bool caught) {
    const pid_t pid = fork();
    if (pid == 0) {
        static volatile sig_atomic_t seen = 0;
        if (caught) {
            struct sigaction own {};
            own.sa_handler = [](int) { seen = 1; };
            sigemptyset(&own.sa_mask);
            sigaction(signal, &own, nullptr);
        }
        pictures::SafeFile out;
        std::string why;
        if (!out.open(path, false, why)) _exit(3);
        std::fputs("half", out.stream());
        std::fflush(out.stream());
        raise(signal);
        // Only a program that caught it goes on: it gives up on its own.
        out.abandon();
        _exit(seen ? 4 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(SafeFileTest, EndingSignalsRemoveTheTemporaryAndEndTheProgramByThemselves) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int status = childSignalled(at("s.gif"), signal, false);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ": ended by it, status " << status;
        EXPECT_TRUE(names().empty()) << "signal " << signal << ": nothing left";
    }
}

TEST_F(SafeFileTest, AProgramsOwnHandlerIsLeftToIt) {
    const int status = childSignalled(at("s.gif"), SIGINT, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4)
        << "the program's handler ran and it went on; status " << status;
    EXPECT_TRUE(names().empty());
}

}  // namespace
