#pragma once
// Python-equivalent text and number semantics for UTF-8 std::string (CPython 3.11 behaviour).
//
//   unicode.hpp  code points (len, slice, at), character classes, case mapping, repr
//   str.hpp      str methods: strip, split, replace, find, count, justify, ...
//   number.hpp   int()/float() parsing, float repr, round(), floor division and modulo
//   format.hpp   printf-style "%" formatting
//   time.hpp     strftime with English names, localtime/gmtime
//   codec.hpp    latin-1 / cp1252 / utf-8 codecs with errors=strict|replace|ignore; the
//                single-byte tables of every codec of the build's Python; UTF-16 decoding
//   sort.hpp     stable keyed sorting, code-point string order
//   regex.hpp    Python `re` on PCRE2
//   controls.hpp C0 control characters left out of names and descriptions read from files
//   errors.hpp   the exceptions Python raises, with its messages
//   icu.hpp      ICU's case mapping and properties, loaded when first needed
//
// README.md beside this header says what the area holds and why.
//
// Several names match standard library functions (find, count, round, ...): call them
// qualified, e.g. text::find(s, "x"), so argument-dependent lookup cannot pick std's.

#include "e2/text/codec.hpp"
#include "e2/text/errors.hpp"
#include "e2/text/format.hpp"
#include "e2/text/number.hpp"
#include "e2/text/regex.hpp"
#include "e2/text/sort.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"
#include "e2/text/unicode.hpp"
