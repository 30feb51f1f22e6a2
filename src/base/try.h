#pragma once

#include <expected>
#include <utility>

// QV_TRY(expression): `expression` is a std::expected. When it holds an error, the enclosing function
// returns that error at once (its own return type is any std::expected whose error type the error
// converts to); otherwise the macro yields the value, moved out, or nothing for std::expected<void>.
//
//     auto png = QV_TRY(args.bytes("pngBytes"));
//     QV_TRY(history::delete_capture_record(*id));
//
// It is a macro because only a macro can return from the function that uses it; the block in
// parentheses is a statement expression, which GCC and clang both support.
#define QV_TRY(expression)                                                              \
    ({                                                                                  \
        auto&& qv_try_result_ = (expression);                                           \
        if (!qv_try_result_) return std::unexpected(std::move(qv_try_result_).error()); \
        ::base::detail::take_value(std::move(qv_try_result_));                          \
    })

namespace base::detail {

template <class T, class E>
T take_value(std::expected<T, E>&& result) {
    return std::move(*result);
}

template <class E>
void take_value(std::expected<void, E>&&) {}

}  // namespace base::detail
