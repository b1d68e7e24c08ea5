// Test support: a Result's value taken into a variable inside an assertion,
// so that a failure shows its text: ASSERT_TRUE(took(decode_picture(path, {}), image)).
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "common/failure.h"

template <class T, class U>
::testing::AssertionResult took(Result<T> result, U& value) {
    if (!result.ok()) return ::testing::AssertionFailure() << result.text();
    value = std::move(result).value();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult succeeded(const Status& status) {
    if (!status.ok()) return ::testing::AssertionFailure() << status.text();
    return ::testing::AssertionSuccess();
}
