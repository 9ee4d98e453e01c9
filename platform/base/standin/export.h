// The mark that makes a function or class visible outside the shared library
// that defines it. Shared libraries build with hidden visibility, so only
// what carries this mark is exported; headers of a shared library use it on
// their declarations so that every module that includes them agrees on it.
#pragma once

#define ORVO_EXPORT __attribute__((visibility("default")))
