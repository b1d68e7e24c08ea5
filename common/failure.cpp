// The text of a failure, as the tools print it after their name (see failure.h).
#include "common/failure.h"

std::string failure_text(const Failure& failure) {
    if (failure.what.empty()) return failure.cause;
    return failure.what + ": " + failure.cause;
}

Failure failure_under(std::string what, const Failure& failure) {
    if (failure.what == what) return failure;
    return {std::move(what), failure_text(failure)};
}
