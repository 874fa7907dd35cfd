// SPDX-License-Identifier: Apache-2.0
// Table rows that name the line they are written on, so that a failing row
// says where it is. A row type's first member is `int sourceLine`: a row
// written in braces starts with __LINE__, and a function that builds rows
// takes a last parameter `int sourceLine = __builtin_LINE()`, the line of
// its call. SCOPED_ROW_TRACE(row, message) traces the checks made for a row
// under the test file and the row's line:
//
//     struct Row {
//         int sourceLine;
//         const char* text;
//         bool expected;
//     };
//     const Row rows[] = {
//         {__LINE__, "yes", true},
//         {__LINE__, "0", false},
//     };
//     for (const Row& row : rows) {
//         SCOPED_ROW_TRACE(row, row.text);
//         ...
//     }
#pragma once

#include <gtest/gtest.h>

#define QUILLSTREAM_ROW_TRACE_NAME_(line) quillstreamRowTrace##line
#define QUILLSTREAM_ROW_TRACE_NAME(line) QUILLSTREAM_ROW_TRACE_NAME_(line)
#define SCOPED_ROW_TRACE(row, message)                                                            \
    const ::testing::ScopedTrace QUILLSTREAM_ROW_TRACE_NAME(__LINE__)(__FILE__, (row).sourceLine, \
                                                                      (message))
