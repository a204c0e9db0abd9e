#pragma once
// Exceptions that mirror the Python exceptions raised by the equivalent Python code.
// Each carries the message text Python would show.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace e2::text {

/// Python's ValueError: an argument has the right type but an unusable value.
struct ValueError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// Python's TypeError: an argument of the wrong kind (e.g. "%d" given a string).
struct TypeError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// Python's IndexError: a sequence index outside the sequence.
struct IndexError : std::out_of_range {
  using std::out_of_range::out_of_range;
};

/// Python's OverflowError, also raised where Python would give an integer wider than 64 bits.
struct OverflowError : std::out_of_range {
  using std::out_of_range::out_of_range;
};

/// Python's ZeroDivisionError.
struct ZeroDivisionError : std::domain_error {
  using std::domain_error::domain_error;
};

/// What Python's UnicodeDecodeError and UnicodeEncodeError share.
struct UnicodeError : ValueError {
  UnicodeError(std::string encoding, std::size_t start, std::size_t end, std::string reason,
               const std::string& message)
      : ValueError(message), encoding(std::move(encoding)), start(start), end(end),
        reason(std::move(reason)) {}
  std::string encoding;
  std::size_t start;
  std::size_t end;
  std::string reason;
};

/// Python's UnicodeDecodeError; `start`/`end` are byte offsets of the offending input.
struct UnicodeDecodeError : UnicodeError {
  using UnicodeError::UnicodeError;
};

/// Python's UnicodeEncodeError; `start`/`end` are code-point indices of the offending input.
struct UnicodeEncodeError : UnicodeError {
  using UnicodeError::UnicodeError;
};

}  // namespace e2::text
