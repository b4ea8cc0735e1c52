#pragma once

// The completion token for co_await that hands an operation's error back in a
// tuple instead of throwing it. Asio 1.22 (Debian 12) has it among its
// experimental parts; later versions have it in asio itself and, with
// deprecated names switched off, no longer know the experimental one.
#if __has_include(<asio/as_tuple.hpp>)
#include <asio/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
namespace nrvn {
inline constexpr auto asTuple = asio::as_tuple(asio::use_awaitable);
}  // namespace nrvn
#else
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
namespace nrvn {
inline constexpr auto asTuple = asio::experimental::as_tuple(asio::use_awaitable);
}  // namespace nrvn
#endif
