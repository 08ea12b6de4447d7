/*
 * Checks the umask functions against real files and directories in a temporary directory,
 * comparing the permission bits that reach the disk. Tables of cases cover the octal scan, the
 * masks taken off a mode and the fopen mode texts. The process umask and the extra masks outlive a
 * single test, so the fixture restores the first and clears the others around each one. Tests set
 * both kinds of mask themselves where the expected bits depend on them.
 */
#include "foundation/cutil/luzo_umask.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testing/temp_dir.h"

namespace {

// A failed stat gives 0xFFFF, which no value cut to 07777 can equal, so a missing file fails the
// comparison instead of passing as mode 0.
mode_t bitsOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

class UmaskTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        // Reading the umask sets it to 0 for a moment; the next line puts it back.
        saved_ = umask(0);
        umask(saved_);
        Luzo_umask_clear_extras();
    }
    void TearDown() override {
        umask(saved_);
        Luzo_umask_clear_extras();
    }

private:
    mode_t saved_ = 022;
};

TEST_F(UmaskTest, ScanAcceptsOneToFourOctalDigitsOnly) {
    struct Case {
        const char* text;
        int result;
        mode_t value;
    } cases[] = {
        {"022", 0, 022},   {"0022", 0, 022}, {"22", 0, 022},  {"0", 0, 0},       {"7", 0, 07},
        {"0777", 0, 0777}, {"777", 0, 0777}, {"7777", 0, 07777}, {"000", 0, 0},   {"8", -1, 0},
        {"0x1F", -1, 0},   {"00022", -1, 0}, {"12345", -1, 0}, {"-022", -1, 0},   {"+22", -1, 0},
        {" 022", -1, 0},   {"022 ", -1, 0},  {"0228", -1, 0},  {"", -1, 0},       {"abc", -1, 0},
    };
    for (const Case& c : cases) {
        // 0123 is the result of no case, so finding it afterwards proves that a rejected text
        // leaves the output alone.
        mode_t value = 0123;
        EXPECT_EQ(Luzo_umask_scan(c.text, &value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.result == 0 ? c.value : 0123) << '"' << c.text << '"';
    }
    mode_t value;
    EXPECT_EQ(Luzo_umask_scan(nullptr, &value), -1);
    EXPECT_EQ(Luzo_umask_scan("022", nullptr), -1);
}

TEST_F(UmaskTest, SaveReadsTheProcessUmaskWithoutChangingIt) {
    umask(027);
    Luzo_umask_save();
    EXPECT_EQ(Luzo_umask_get(), 027u);
    // umask returns the mask it replaces, so this checks that the save put 027 back and keeps it
    // in force.
    EXPECT_EQ(umask(027), 027u);
    Luzo_umask_save_given(077);
    EXPECT_EQ(Luzo_umask_get(), 077u);
}

TEST_F(UmaskTest, Extras) {
    EXPECT_FALSE(Luzo_umask_has_extras());
    EXPECT_EQ(Luzo_umask_set_extras(077, 0), 0);
    EXPECT_TRUE(Luzo_umask_has_extras());
    EXPECT_TRUE(Luzo_umask_has_extra_fumask());
    EXPECT_FALSE(Luzo_umask_has_extra_dumask());
    EXPECT_EQ(Luzo_umask_get_extra_fumask(), 077u);
    // Each call replaces both masks, so the 077 for files is gone after this one.
    Luzo_umask_set_extras(0, 027);
    EXPECT_TRUE(Luzo_umask_has_extra_dumask());
    EXPECT_EQ(Luzo_umask_get_extra_dumask(), 027u);
    Luzo_umask_clear_extras();
    EXPECT_FALSE(Luzo_umask_has_extras());
}

TEST_F(UmaskTest, OpenAndMkdirTakeTheExtraUmaskOffTheMode) {
    struct Case {
        mode_t processUmask;
        mode_t extra;
        mode_t mode;
        mode_t expected;
    } files[] = {
        {0, 0, 0644, 0644}, {022, 0, 0666, 0644}, {0, 0077, 0644, 0600},
        {022, 0077, 0666, 0600}, {077, 0, 0666, 0600}, {0, 0007, 0777, 0770},
    };
    // The counter runs on through both loops, giving f0 to f5 and then d6 to d11; the mkdir of an
    // existing directory further down relies on d6.
    int n = 0;
    for (const Case& c : files) {
        std::string path = tmp.file("f" + std::to_string(n++));
        umask(c.processUmask);
        Luzo_umask_set_extras(c.extra, 0777);  // the directory umask must not matter here
        // O_EXCL makes sure the file is new, since the mode has no effect on one that exists.
        int fd = Luzo_umask_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, c.mode);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(bitsOf(path), c.expected) << std::oct << c.processUmask << " " << c.extra << " " << c.mode;
    }
    for (const Case& c : files) {
        std::string path = tmp.file("d" + std::to_string(n++));
        umask(c.processUmask);
        // A file mask of 0777 would strip all permission bits if mkdir used it by mistake.
        Luzo_umask_set_extras(0777, c.extra);
        ASSERT_EQ(Luzo_umask_mkdir(path.c_str(), c.mode), 0);
        EXPECT_EQ(bitsOf(path), c.expected) << std::oct << c.processUmask << " " << c.extra << " " << c.mode;
    }
    errno = 0;
    // The missing parent directory gives ENOENT, which must still be in errno after the function's
    // own log lines.
    EXPECT_EQ(Luzo_umask_open(tmp.file("no/such").c_str(), O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Luzo_umask_mkdir(tmp.file("d6").c_str(), 0755), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Luzo_umask_open(nullptr, O_RDONLY, 0), -1);
    EXPECT_EQ(Luzo_umask_mkdir(nullptr, 0755), -1);
}

TEST_F(UmaskTest, FopenReadsModeTextsAsTheCLibraryDoes) {
    struct Case {
        const char* mode;
        bool opens;
        bool canRead;
        bool canWrite;
        const char* after;  // content after writing "J" at the start, or null
    } cases[] = {
        {"r", true, true, false, "hello"},
        {"rb", true, true, false, "hello"},
        {"r+", true, true, true, "Jello"},
        {"rb+", true, true, true, "Jello"},
        {"r+b", true, true, true, "Jello"},
        {"w", true, false, true, "J"},
        {"wb+", true, true, true, "J"},
        {"a", true, false, true, "helloJ"},
        {"a+", true, true, true, "helloJ"},
        {"wx", false, false, false, nullptr},
        {"x", false, false, false, nullptr},
        {"br", false, false, false, nullptr},
        {"", false, false, false, nullptr},
    };
    // Without an extra mask the C library's fopen does the work; with 0077 the mode text is parsed
    // by the umask code. Both must give the same results.
    for (bool extras : {false, true}) {
        for (const Case& c : cases) {
            if (!extras && (c.mode[0] == 'x' || c.mode[0] == 'b')) {
                continue;  // left to the C library's own reading
            }
            SCOPED_TRACE(std::string(c.mode) + (extras ? " with extra umask" : ""));
            Luzo_umask_set_extras(extras ? 0077 : 0, 0);
            // Written anew for each case, as earlier ones truncate or change it. Its presence is
            // also what makes "wx" fail with EEXIST.
            std::string path = tmp.write("file", "hello");
            errno = 0;
            FILE* f = Luzo_umask_fopen(path.c_str(), c.mode);
            ASSERT_EQ(f != nullptr, c.opens);
            if (f == nullptr) {
                EXPECT_TRUE(errno == EINVAL || errno == EEXIST) << errno;
                continue;
            }
            int first = fgetc(f);
            // The w modes have just emptied the file, so even "wb+", which may read, meets the end
            // at once.
            EXPECT_EQ(first != EOF, c.canRead && std::string(c.mode)[0] != 'w');
            clearerr(f);
            // An update stream needs repositioning between a read and a write. It also puts the
            // "J" first, giving "Jello" for "r+", while the append modes still write at the end.
            rewind(f);
            // The flush brings out a write error that buffering would hide until later.
            EXPECT_EQ(fputc('J', f) != EOF && fflush(f) == 0, c.canWrite);
            fclose(f);
            EXPECT_EQ(kiv_testing::TempDir::read(path), c.canWrite ? c.after : "hello");
        }
    }
}

TEST_F(UmaskTest, FopenVariantsCreateWithTheirModeAndFlags) {
    umask(0);
    std::string plain = tmp.file("plain");
    Luzo_umask_set_extras(0022, 0);
    FILE* f = Luzo_umask_fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // 0666 without 0022 leaves 0644, the process umask being 0.
    EXPECT_EQ(bitsOf(plain), 0644u);

    std::string omode = tmp.file("omode");
    Luzo_umask_clear_extras();
    f = Luzo_umask_fopen_omode(omode.c_str(), "w", 0640);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(bitsOf(omode), 0640u);

    errno = 0;
    // The extra flag alone is enough to leave the plain fopen path, and O_EXCL then refuses the
    // file made just above.
    EXPECT_EQ(Luzo_umask_fopen_oflags(omode.c_str(), "w", O_EXCL), nullptr);
    EXPECT_EQ(errno, EEXIST);

    std::string both = tmp.file("both");
    Luzo_umask_set_extras(0070, 0);
    f = Luzo_umask_fopen_oflags_omode(both.c_str(), "a", O_EXCL, 0666);
    ASSERT_NE(f, nullptr);
    fclose(f);
    // 0666 loses its group bits to 0070 and becomes 0606.
    EXPECT_EQ(bitsOf(both), 0606u);

    errno = 0;
    // The mask of 0070 is still set, so the umask code's own parser is what turns "q" down.
    EXPECT_EQ(Luzo_umask_fopen(both.c_str(), "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Luzo_umask_fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(Luzo_umask_fopen(both.c_str(), nullptr), nullptr);
}

}  // namespace
