// Writes never go through a link that another user could have planted, and never wait on a FIFO:
// the atomic writer replaces such a link, the stream opener refuses it; a link the user made in a
// folder of their own is followed; only regular files are opened for a stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/path_trust.h"
#include "runtime/program_set_lock.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace planted_names_test {

namespace {

namespace fs = std::filesystem;

// A user id no account of the test machine holds; root can give a planted link to it.
constexpr uid_t kOtherUid = 54321;

struct stat lstat_of(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// How the link at the destination name came to be there.
enum class Plant {
    OtherUsersLink,         // a link that belongs to another user, in the user's folder
    LinkInOpenFolder,       // the user's link, in a folder every user can write
    LinkInOtherUsersFolder  // the user's link, in a folder that belongs to another user
};

class PlantedNames : public testing::Test {
protected:
    void SetUp() override {
        testsupport::write_text(dir.path() / "notes.txt", "the player's notes");
        fs::create_directories(dir.path() / "shared");
    }
    // Plants a link `name` in the shared folder that leads to the player's notes; the path of the name.
    fs::path plant(Plant how, const std::string& name) {
        const fs::path link = dir.path() / "shared" / name;
        fs::create_symlink(dir.path() / "notes.txt", link);
        if (how == Plant::OtherUsersLink) {
            EXPECT_EQ(lchown(link.c_str(), kOtherUid, kOtherUid), 0);
        } else if (how == Plant::LinkInOpenFolder) {
            fs::permissions(dir.path() / "shared", fs::perms::all);
        } else {
            EXPECT_EQ(chown((dir.path() / "shared").c_str(), kOtherUid, kOtherUid), 0);
        }
        return link;
    }
    testsupport::ScratchDir dir{"planted_names"};
};

constexpr Plant kPlants[] = {Plant::OtherUsersLink, Plant::LinkInOpenFolder, Plant::LinkInOtherUsersFolder};

TEST_F(PlantedNames, AnAtomicWriteReplacesALinkItMayNotFollow) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link or folder to another user";
    for (const Plant how : kPlants) {
        SCOPED_TRACE(int(how));
        const fs::path link = plant(how, "state_80010000_slot05.pst." + std::to_string(int(how)));
        // The player's file would lend the new one its owner and mode if it were followed.
        ASSERT_EQ(chown((dir.path() / "notes.txt").c_str(), kOtherUid, kOtherUid), 0);
        ASSERT_EQ(chmod((dir.path() / "notes.txt").c_str(), 0600), 0);
        std::string error;
        ASSERT_TRUE(psx::atomic_write_file(link.string(), "the state", &error)) << error;
        const struct stat st = lstat_of(link);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(testsupport::read_text(link), "the state");
        EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "the player's notes");
        // Undo the folder's plant for the next case.
        chown((dir.path() / "shared").c_str(), 0, 0);
        fs::permissions(dir.path() / "shared", fs::perms(0755));
        ASSERT_EQ(chown((dir.path() / "notes.txt").c_str(), geteuid(), getegid()), 0);
    }
}

TEST_F(PlantedNames, AStreamIsNeverOpenedThroughALinkItMayNotFollow) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link or folder to another user";
    for (const Plant how : kPlants) {
        SCOPED_TRACE(int(how));
        const fs::path link = plant(how, "trace.log." + std::to_string(int(how)));
        for (const char* mode : {"w", "ab"}) {
            errno = 0;
            EXPECT_EQ(path_create_file(link.c_str(), mode), nullptr) << mode;
            EXPECT_EQ(errno, ELOOP) << mode;
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "the player's notes");
        chown((dir.path() / "shared").c_str(), 0, 0);
        fs::permissions(dir.path() / "shared", fs::perms(0755));
    }
}

TEST_F(PlantedNames, ALinkTheUserMadeInTheirOwnFolderIsFollowed) {
    fs::create_symlink("../notes.txt", dir.path() / "shared" / "notes.txt");
    bool at_link = true;
    EXPECT_EQ(path_write_target(dir.file("shared/notes.txt"), &at_link), dir.file("shared/../notes.txt"));
    EXPECT_FALSE(at_link);
    FILE* file = path_create_file(dir.file("shared/notes.txt").c_str(), "a");
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    std::fputs(", and more", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "the player's notes, and more");
    ASSERT_TRUE(psx::atomic_write_file(dir.file("shared/notes.txt"), "rewritten"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "shared" / "notes.txt"));
    EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "rewritten");
}

// Run in a child with a time limit: a writer that waited on the FIFO would never come back.
TEST_F(PlantedNames, AFifoAtTheNameNeverHoldsAWriter) {
    const fs::path fifo = dir.path() / "psx_last_run_report.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const testsupport::BoundedRun stream = testsupport::run_bounded([&] {
        errno = 0;
        FILE* file = path_create_file(fifo.c_str(), "w");
        return file == nullptr && errno == EINVAL ? 0 : 1;
    });
    ASSERT_TRUE(stream.finished) << "opening the FIFO without a reader waited";
    EXPECT_EQ(stream.code, 0);

    // With a reader the FIFO opens at once, but is still refused before a byte is written.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    errno = 0;
    EXPECT_EQ(path_create_file(fifo.c_str(), "a"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0);
    close(reader);

    const testsupport::BoundedRun replace = testsupport::run_bounded([&] {
        return psx::atomic_write_file(fifo.string(), "{}\n") ? 0 : 1;
    });
    ASSERT_TRUE(replace.finished) << "the atomic write waited on the FIFO";
    EXPECT_EQ(replace.code, 0);
    EXPECT_TRUE(S_ISREG(lstat_of(fifo).st_mode));
    EXPECT_EQ(testsupport::read_text(fifo), "{}\n");
}

TEST_F(PlantedNames, AStreamOpensRegularFilesOnly) {
    const struct {
        const char* path;
        int error;
    } cases[] = {{"/dev/null", EINVAL}, {"/dev/zero", EINVAL}};
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(path_create_file(c.path, "w"), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    errno = 0;
    EXPECT_EQ(path_create_file(dir.file("shared").c_str(), "a"), nullptr);
    EXPECT_EQ(errno, EISDIR);

    // A regular file: "w" empties it, "a" adds to it, and the stream then writes in the blocking way.
    FILE* file = path_create_file(dir.file("notes.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
    std::fputs("one", file);
    std::fclose(file);
    file = path_create_file(dir.file("notes.txt").c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs(" two", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "one two");
}

TEST_F(PlantedNames, ADescriptorOpensAsItsFlagsSay) {
    const fs::path notes = dir.path() / "notes.txt";
    fs::create_symlink("notes.txt", dir.path() / "mine.txt");
    const struct {
        const char* name;
        int flags;
        int error;          // 0: opens
        const char* after;  // the notes once "!" was written at the start, when it opens
    } cases[] = {
        {"notes.txt", O_RDWR, 0, "!he player's notes"},
        {"notes.txt", O_WRONLY | O_TRUNC, 0, "!"},
        {"notes.txt", O_WRONLY | O_APPEND, 0, "the player's notes!"},
        {"mine.txt", O_RDWR, 0, "!he player's notes"},
        // An exclusive open makes a new file at the name itself, never where a link leads.
        {"notes.txt", O_WRONLY | O_EXCL, EEXIST, nullptr},
        {"mine.txt", O_WRONLY | O_EXCL, EEXIST, nullptr},
        {"notes.txt", O_RDONLY, EINVAL, nullptr},
        {"notes.txt", O_WRONLY | O_NOCTTY, EINVAL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        testsupport::write_text(notes, "the player's notes");
        errno = 0;
        const int fd = path_create_descriptor(dir.file(c.name).c_str(), c.flags);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(write(fd, "!", 1), 1);
        close(fd);
        EXPECT_EQ(testsupport::read_text(notes), c.after);
    }
    const int fd = path_create_descriptor(dir.file("fresh.txt").c_str(), O_WRONLY | O_EXCL);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(lstat_of(dir.path() / "fresh.txt").st_mode & 07777, 0644u);
}

// The data folder's lock is a file of the folder's own: another user's link at its name is neither
// followed (to create or lock a file of the player's elsewhere) nor taken as the lock.
TEST_F(PlantedNames, TheDataFolderLockIsNotTakenThroughAPlantedLink) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link to another user";
    psx_program_set_lock_reset_for_test();
    const fs::path lock = plant(Plant::OtherUsersLink, ".program-set.lock");
    fs::remove(dir.path() / "notes.txt");
    EXPECT_EQ(psx_program_set_lock_acquire((dir.path() / "shared").c_str()), -1);
    EXPECT_FALSE(fs::exists(dir.path() / "notes.txt"));
    EXPECT_TRUE(fs::is_symlink(lock));
    psx_program_set_lock_reset_for_test();
}

}  // namespace

}  // namespace planted_names_test
