/*
 * Asks the portal for a screenshot, waits for its Response and loads the file that the Response
 * names by URI. The file is checked through the open descriptor before its bytes are read, and is
 * unlinked after a successful read. Failures come back as texts; the exact wording matters, since
 * callers compare against it.
 */
#include "portal_screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "portal_request.h"

namespace platform::linux_desktop {
namespace {

// Far above any screen's PNG (an uncompressed 8K picture is about 130 MiB).
constexpr std::size_t largest_screenshot = std::size_t{512} << 20;

std::string read_failure(const std::string& why) {
    return "cannot read the screenshot: " + why;
}

// Closes the file on every return path of read_portal_file. Copying is deleted so that one
// descriptor is not closed twice; a failed open's -1 is held but not closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_portal_file(const std::filesystem::path& path) {
    // Never a link, never a pipe's other end: what is checked is the file opened.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.get() < 0) return std::unexpected(read_failure(std::strerror(errno)));
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return std::unexpected(read_failure(std::strerror(errno)));
    if (!S_ISREG(status.st_mode)) return std::unexpected(read_failure("not a regular file"));
    if (status.st_uid != geteuid()) return std::unexpected(read_failure("not owned by this user"));
    if (static_cast<std::uint64_t>(status.st_size) > largest_screenshot)
        return std::unexpected(read_failure("file too large"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(read_failure(std::strerror(errno)));
        if (got == 0) break;
        // The size from fstat is only a snapshot. A file that grows while it is read is stopped
        // here at the same limit.
        if (bytes.size() + static_cast<std::size_t>(got) > largest_screenshot)
            return std::unexpected(read_failure("file too large"));
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> portal_screenshot(GDBusConnection* connection, PortalPick pick,
                                                                        std::chrono::milliseconds limit) {
    if (connection == nullptr)
        return std::unexpected(std::string("the Screenshot portal is not available: no session bus"));
    const std::string token = portal::new_handle_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(pick == PortalPick::User));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
    // g_variant_new ends the builder and takes its contents, so `options` needs no clearing.
    // `token` must be the one put in as handle_token, as the wait listens on the path made from
    // it.
    auto response = portal::call_and_wait(connection, "org.freedesktop.portal.Screenshot", "Screenshot",
                                          g_variant_new("(sa{sv})", "", &options), token, limit);
    if (!response) {
        if (response.error() == "no answer")
            return std::unexpected(std::string("the Screenshot portal did not answer"));
        return std::unexpected("the Screenshot portal is not available: " + response.error());
    }
    if (response->code == 1) return std::unexpected(std::string("the screenshot was cancelled"));
    // "&s" borrows the string from the results, so `uri` is valid only while `response` lives. The
    // code is tested first, so results are looked up only for a granted request.
    const gchar* uri = nullptr;
    if (response->code != 0 || !g_variant_lookup(response->results, "uri", "&s", &uri))
        return std::unexpected(std::string("the Screenshot portal failed"));
    // Undoes the URI's percent-escapes and gives null for anything but a file URI. The string is
    // GLib's to free, and `path` keeps its own copy.
    gchar* filename = g_filename_from_uri(uri, nullptr, nullptr);
    if (filename == nullptr) return std::unexpected(read_failure("the portal named no local file"));
    const std::filesystem::path path{filename};
    g_free(filename);
    auto bytes = read_portal_file(path);
    // The picture is this program's alone: it does not stay behind where others may read it.
    if (bytes) unlink(path.c_str());
    return bytes;
}

}  // namespace platform::linux_desktop
