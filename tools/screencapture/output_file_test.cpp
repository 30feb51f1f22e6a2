/*
 * Exercises the file writer against a real temporary directory, since modes, links and error texts
 * come from the file system. The fixture prepares files and reads back their content and mode; the
 * tests then cover replacing, creating, refusing links and reporting failures.
 */
#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/testing/reference_png.h"
#include "temp_dir.h"

namespace screencapture {
namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    [[nodiscard]] std::string path(const char* name) const { return m_dir.file(name); }

    // The mode is set by chmod because the one given at creation is narrowed by the umask.
    static void make_file(const std::string& file, const std::string& content, mode_t mode) {
        std::ofstream(file) << content;
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
    }

    // The marker text keeps a file that cannot be read apart from an empty one.
    static std::string content(const std::string& file) {
        const auto bytes = image::testing::read_file(file);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
    }

    // lstat reports a link itself rather than its target; the mask drops the file type bits, and a
    // missing file gives 0.
    static mode_t mode(const std::string& file) {
        struct stat info {};
        return lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    testing::TempDir m_dir;
};

// The span only borrows the text, so a temporary string lasts just for the call it is passed to.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(OutputFile, AFilePreparedByTheCallerIsReplacedAndKeepsItsMode) {
    // 0600 is also what a new file would get, so only 0640 proves that the old mode is kept.
    for (const mode_t prepared : {mode_t{0600}, mode_t{0640}}) {
        const std::string file = path("prepared.png");
        make_file(file, "a longer old content that must not survive", prepared);
        ASSERT_TRUE(write_output_file(file, bytes_of("new")).has_value());
        EXPECT_EQ(content(file), "new");
        EXPECT_EQ(mode(file), prepared);
    }
}

TEST_F(OutputFile, AMissingFileIsCreatedReadableByTheUserOnly) {
    const mode_t previous = umask(0);  // the mode must not depend on a lenient umask
    const auto written = write_output_file(path("new.png"), bytes_of("png"));
    // Restored before the first assertion, which may leave the test early, because the umask
    // belongs to the whole process.
    umask(previous);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(content(path("new.png")), "png");
    EXPECT_EQ(mode(path("new.png")), 0600);
}

TEST_F(OutputFile, ASymbolicLinkIsNeverFollowed) {
    const std::string target = path("target");
    make_file(target, "untouched", 0600);
    fs::create_symlink(target, path("link.png"));
    fs::create_symlink(path("nowhere"), path("dangling.png"));

    for (const char* link : {"link.png", "dangling.png"}) {
        const auto written = write_output_file(path(link), bytes_of("png"));
        ASSERT_FALSE(written.has_value()) << link;
        EXPECT_TRUE(written.error().starts_with("cannot open " + path(link) + ": ")) << written.error();
    }
    // Following the first link would have truncated the target; following the dangling one while
    // creating would have made "nowhere".
    EXPECT_EQ(content(target), "untouched");
    EXPECT_FALSE(fs::exists(path("nowhere")));
}

TEST_F(OutputFile, UnwritablePlacesFailWithTheSystemsReason) {
    struct Case {
        std::string file;
        std::string error;
    };
    // The first two fail on opening. /dev/full opens normally and refuses the write, so it reaches
    // the other message.
    const Case cases[] = {
        {path("missing-folder/shot.png"),
         "cannot open " + path("missing-folder/shot.png") + ": No such file or directory"},
        {m_dir.path().string(), "cannot open " + m_dir.path().string() + ": Is a directory"},
        {"/dev/full", "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        const auto written = write_output_file(c.file, bytes_of("png"));
        ASSERT_FALSE(written.has_value()) << c.file;
        EXPECT_EQ(written.error(), c.error);
    }
}

}  // namespace
}  // namespace screencapture
