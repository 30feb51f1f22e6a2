#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "db/testing.h"
#include "files/files.h"

namespace {

namespace fs = std::filesystem;
using files::ScannedImage;

std::vector<ScannedImage> sorted(std::vector<ScannedImage> images) {
    std::sort(images.begin(), images.end(),
              [](const ScannedImage& a, const ScannedImage& b) { return a.filepath < b.filepath; });
    return images;
}

void copy_fixture(const std::string& name, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(QV_SCAN_FIXTURES) / name, to, fs::copy_options::overwrite_existing);
}

TEST(ScanFolder, FindsTheImagesTheirNamesPromiseAndNothingElse) {
    // The fixture tree holds mixed-case extensions, a hidden GIF, a JPEG named .png, an image named
    // only ".png", a text file, a dangling link, nested folders and a link back to the top.
    const std::string root = QV_SCAN_FIXTURES;
    auto scanned = files::scan_folder(root);
    ASSERT_TRUE(scanned) << scanned.error();
    const std::vector<ScannedImage> expected{
        {root + "/.hidden.gif", ".hidden.gif", 5, 1},
        {root + "/a.PNG", "a.PNG", 3, 2},
        {root + "/b.jpeg", "b.jpeg", 4, 3},
        {root + "/nested/d.webp", "d.webp", 6, 4},
        {root + "/nested/deeper/f.jpg", "f.jpg", 8, 5},
        {root + "/nested/e.BMP", "e.BMP", 2, 7},
    };
    EXPECT_EQ(sorted(*scanned), expected);
}

TEST(ScanFolder, KeepsTheFolderPathExactlyAsPassed) {
    const std::string root = std::string(QV_SCAN_FIXTURES) + "/nested/";
    auto scanned = files::scan_folder(root);
    ASSERT_TRUE(scanned);
    // Through nested/loop the walk reaches the top once and stops when it comes back to nested.
    std::vector<std::string> paths;
    for (const auto& image : *scanned) paths.push_back(image.filepath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{root + "d.webp", root + "deeper/f.jpg", root + "e.BMP",
                                               root + "loop/.hidden.gif", root + "loop/a.PNG", root + "loop/b.jpeg"}));
}

TEST(ScanFolder, WalksDepthFirst) {
    db::testing::TempFolder temp;
    copy_fixture("a.PNG", temp.path() / "one" / "deep" / "x.png");
    copy_fixture("a.PNG", temp.path() / "one" / "y.png");
    copy_fixture("a.PNG", temp.path() / "two" / "z.png");
    auto scanned = files::scan_folder(temp.path().string());
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 3u);
    // Whatever the listing order, a folder's images are never split by another folder's.
    std::vector<std::string> tops;
    for (const auto& image : *scanned)
        tops.push_back(fs::path(image.filepath).lexically_relative(temp.path()).begin()->string());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()) || std::is_sorted(tops.rbegin(), tops.rend()));
}

TEST(ScanFolder, NamesThatAreNotUtf8AreShownWithTheReplacementCharacter) {
    db::testing::TempFolder temp;
    copy_fixture("a.PNG", temp.path() / "caf\xE9" / "shot\xFF.png");
    copy_fixture("a.PNG", temp.path() / "bad.\xFFpng");
    auto scanned = files::scan_folder(temp.path().string());
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1u);
    EXPECT_EQ((*scanned)[0].filename, "shot\xEF\xBF\xBD.png");
    EXPECT_EQ((*scanned)[0].filepath, temp.path().string() + "/caf\xEF\xBF\xBD/shot\xEF\xBF\xBD.png");
}

TEST(ScanFolder, EmptyFoldersAndFoldersWithoutImagesYieldNothing) {
    db::testing::TempFolder temp;
    EXPECT_TRUE(files::scan_folder(temp.path().string()).value_or(std::vector<ScannedImage>{{}}).empty());
    std::ofstream(temp.path() / "notes.txt") << "x";
    std::ofstream(temp.path() / "empty.png");
    fs::create_directory(temp.path() / "sub");
    EXPECT_TRUE(files::scan_folder(temp.path().string()).value_or(std::vector<ScannedImage>{{}}).empty());
}

TEST(ScanFolder, RefusesWhatIsNotAFolder) {
    db::testing::TempFolder temp;
    const std::string file = std::string(QV_SCAN_FIXTURES) + "/a.PNG";
    for (const std::string& path : {file, (temp.path() / "missing").string(), std::string()})
        EXPECT_EQ(db::testing::error_of(files::scan_folder(path)), "Not a directory: " + path);

    // A link to a folder is a folder.
    fs::create_directory_symlink(QV_SCAN_FIXTURES, temp.path() / "link");
    EXPECT_EQ(files::scan_folder((temp.path() / "link").string()).value_or(std::vector<ScannedImage>{}).size(), 6u);
}

TEST(ScanFolder, AJpegWhoseSizeLiesBehindLargeMetadataIsStillMeasured) {
    db::testing::TempFolder temp;
    const auto original = files::read_file_bytes(std::string(QV_SCAN_FIXTURES) + "/b.jpeg");
    ASSERT_TRUE(original);
    // An APP1 segment of almost 64 KiB between the start marker and the frame header.
    std::vector<std::uint8_t> padded{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0};
    padded.resize(padded.size() + 0xFFF0 - 2, 0);
    padded.insert(padded.end(), original->begin() + 2, original->end());
    ASSERT_TRUE(files::save_capture_to_file(padded, (temp.path() / "big.jpg").string()));
    auto scanned = files::scan_folder(temp.path().string());
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1u);
    EXPECT_EQ((*scanned)[0].width, 4u);
    EXPECT_EQ((*scanned)[0].height, 3u);
}

}  // namespace

namespace {

TEST(ScanFolder, LinksThatFormAWebLeadToEveryFolderOnce) {
    // Each level holds two links to the next: a walk that only looks at the folders above it takes
    // every one of the 2^14 ways down and finds the image at the bottom as often.
    db::testing::TempFolder temp;
    constexpr int levels = 14;
    for (int level = 0; level < levels; ++level) fs::create_directory(temp.path() / ("level-" + std::to_string(level)));
    for (int level = 0; level + 1 < levels; ++level) {
        const auto here = temp.path() / ("level-" + std::to_string(level));
        const auto next = temp.path() / ("level-" + std::to_string(level + 1));
        fs::create_directory_symlink(next, here / "left");
        fs::create_directory_symlink(next, here / "right");
    }
    copy_fixture("a.PNG", temp.path() / ("level-" + std::to_string(levels - 1)) / "bottom.png");
    auto scanned = files::scan_folder((temp.path() / "level-0").string());
    ASSERT_TRUE(scanned) << scanned.error();
    EXPECT_EQ(scanned->size(), 1u);
}

TEST(ScanFolder, AWalkThatWouldReadTooMuchStopsWithAClearError) {
    // A link to the root of the file system, as some compatibility layers leave in a home folder.
    db::testing::TempFolder temp;
    copy_fixture("a.PNG", temp.path() / "first.png");
    fs::create_directory_symlink("/", temp.path() / "root");
    const std::string folder = temp.path().string();
    EXPECT_EQ(db::testing::error_of(files::scan_folder(folder, {.entry_limit = 500})),
              "Too many files in " + folder + ": a scan reads at most 500 entries");

    // Within the limit, the scan answers as before.
    fs::remove(temp.path() / "root");
    EXPECT_EQ(files::scan_folder(folder, {.entry_limit = 1}).value_or(std::vector<ScannedImage>{}).size(), 1u);
}

TEST(ScanFolder, ACancelledScanStopsAndSaysSo) {
    const std::atomic<bool> cancelled{true};
    const std::string root = QV_SCAN_FIXTURES;
    EXPECT_EQ(db::testing::error_of(files::scan_folder(root, {.cancelled = &cancelled})),
              "Scan of " + root + " cancelled");
}

}  // namespace
