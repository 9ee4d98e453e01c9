// Texts in the double-byte system code pages (936 Simplified Chinese, 950
// Traditional Chinese, and 932, 949) beside Windows-1252: conversion to and
// from UTF-8 through the C library's iconv, and the conversion through the
// process's system code page (SystemCodePage) that the window dump and the
// action driver use at the UTF-8 boundary. With the system code page 1252
// these give exactly what AnsiToUtf8 and Utf8ToAnsi give.
//
// Pure functions; thread-safe (each call opens its own converter).
#pragma once

#include <string>
#include <string_view>

namespace orvo::text {

// Bytes of code page `cp` as UTF-8. A byte sequence the page does not
// define (or one cut short at the end) becomes U+FFFD and the conversion
// goes on with the next byte, so arbitrary bytes never fail. Throws
// std::invalid_argument for a page other than 1252, 932, 936, 949, 950.
std::string CodePageToUtf8(std::string_view bytes, int cp);
// UTF-8 in code page `cp`; a character the page cannot hold, or a byte that
// is not UTF-8, becomes "?".
std::string Utf8ToCodePage(std::string_view utf8, int cp);

// Through the system code page.
std::string SystemToUtf8(std::string_view bytes);
std::string Utf8ToSystem(std::string_view utf8);

}  // namespace orvo::text
