// Guest text output (ring, line echo, snapshot) and the program-set lock between processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/bios/guest_tty.h"
#include "runtime/program_set_lock.h"
#include "support/scratch_dir.h"

namespace guest_tty_test {

namespace {

// The ring and the line being echoed start empty.
class GuestTty : public ::testing::Test {
protected:
    void SetUp() override { psx_guest_tty_reset(); }
    void TearDown() override { psx_guest_tty_reset(); }
};

std::string print(const std::string& text) {
    testing::internal::CaptureStderr();
    for (char c : text) psx_guest_tty_putchar(static_cast<unsigned char>(c));
    return testing::internal::GetCapturedStderr();
}

TEST_F(GuestTty, LineFeedEchoesTheLineAndCarriageReturnIsDropped) {
    EXPECT_EQ(print("AB\r\nZ"), "tty: AB\n");
    char ring[8] = {};
    uint64_t total = 0;
    EXPECT_EQ(psx_guest_tty_snapshot(ring, sizeof ring, &total), 5u);
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(std::string(ring, 5), "AB\r\nZ");
    EXPECT_EQ(print("\n"), "tty: Z\n");
}

TEST_F(GuestTty, LongLinesBreakAt256Characters) {
    const std::string text(300, 'x');
    EXPECT_EQ(print(text), "tty: " + std::string(256, 'x') + "\n");
    EXPECT_EQ(print("\n"), "tty: " + std::string(44, 'x') + "\n");
}

TEST_F(GuestTty, SnapshotCopiesTheNewestCharactersOldestFirst) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text.push_back(static_cast<char>('a' + i % 26));
    print(text);
    char out[10];
    uint64_t total = 0;
    EXPECT_EQ(psx_guest_tty_snapshot(out, sizeof out, &total), 10u);
    EXPECT_EQ(total, 100000u);
    EXPECT_EQ(std::string(out, 10), text.substr(99990));
    EXPECT_EQ(psx_guest_tty_snapshot(nullptr, 70000, nullptr), 65536u);  // never more than the ring
    psx_guest_tty_reset();
    EXPECT_EQ(psx_guest_tty_snapshot(out, sizeof out, &total), 0u);
    EXPECT_EQ(total, 0u);
}

// The process holds no lock when a test starts or ends; folders are fresh for each test.
class ProgramSetLock : public ::testing::Test {
protected:
    void SetUp() override { psx_program_set_lock_reset_for_test(); }
    void TearDown() override { psx_program_set_lock_reset_for_test(); }

    std::string lock_dir(const char* name) {
        const std::string dir = scratch_.file(name);
        std::filesystem::create_directories(dir);
        return dir;
    }

    testsupport::ScratchDir scratch_{"program_set_lock"};
};

// A second process started before this one takes any lock: it tries `folder` once told to go.
struct Child {
    pid_t pid = -1;
    int go = -1;
    explicit Child(const std::string& folder) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[1]);
            char c;
            if (read(fds[0], &c, 1) != 1) _exit(99);
            _exit(psx_program_set_lock_acquire(folder.c_str()) + 10);
        }
        close(fds[0]);
        go = fds[1];
    }
    // The child's answer.
    int answer() {
        if (write(go, "g", 1) != 1) return -99;
        close(go);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : -99;
    }
};

TEST_F(ProgramSetLock, SecondProcessOnTheSameFolderIsRefused) {
    const std::string dir = lock_dir("a");
    Child before(dir);
    Child plain(dir);
    Child slash(dir + "/");
    EXPECT_EQ(before.answer(), 1);  // free until this process takes it; released when the child ends
    EXPECT_EQ(psx_program_set_lock_acquire(dir.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/.program-set.lock"));
    EXPECT_EQ(plain.answer(), 0);
    EXPECT_EQ(slash.answer(), 0);
    EXPECT_EQ(psx_program_set_lock_acquire(dir.c_str()), 1);
    EXPECT_EQ(psx_program_set_lock_acquire((dir + "/").c_str()), 1);
}

TEST_F(ProgramSetLock, HeldLockDoesNotCoverAnotherFolder) {
    const std::string first = lock_dir("first");
    const std::string second = lock_dir("second");
    EXPECT_EQ(psx_program_set_lock_acquire(first.c_str()), 1);
    EXPECT_EQ(psx_program_set_lock_acquire(second.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(second + "/.program-set.lock"));
}

TEST_F(ProgramSetLock, BadFoldersAreErrors) {
    EXPECT_EQ(psx_program_set_lock_acquire(nullptr), -1);
    EXPECT_EQ(psx_program_set_lock_acquire(""), -1);
    EXPECT_EQ(psx_program_set_lock_acquire(lock_dir("missing").append("/no/such").c_str()), -1);
    const std::string base = lock_dir("long");
    std::string longest = base + "/" + std::string(1200 - base.size() - 1, 'n');
    EXPECT_EQ(psx_program_set_lock_acquire(longest.c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_empty(base));
}

}  // namespace

}  // namespace guest_tty_test
