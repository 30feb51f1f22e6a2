#pragma once

#include <sys/un.h>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

// What the two ends of the single-instance channel share: where the socket lies and how a reason
// travels back.
namespace platform::linux_desktop::instance_socket {

inline constexpr const char* lock_name = "quorvix-vidirir.lock";
inline constexpr const char* socket_name = "quorvix-vidirir.sock";
inline constexpr std::string_view ok_line = "ok\n";
inline constexpr std::string_view error_prefix = "error: ";

[[nodiscard]] std::string system_error(std::string_view what);

// The runtime folder, or a private one under /tmp that must belong to us and be no link.
[[nodiscard]] std::expected<std::string, std::string> runtime_folder();

[[nodiscard]] std::expected<sockaddr_un, std::string> socket_address(const std::string& folder);

// "error: {reason}\n", the reason on one line.
[[nodiscard]] std::string error_line(std::string_view reason);

// Milliseconds left until `deadline`, at least 0, for poll().
[[nodiscard]] int milliseconds_until(std::chrono::steady_clock::time_point deadline);

}  // namespace platform::linux_desktop::instance_socket
