// How the converter's core (common/, decode/, quality/, sc7rom/, sc7convert/,
// tools/ and the web page's conversion) says that something failed: a Failure
// naming what failed and why, handed back as a Status (calls that fill
// out-parameters) or a Result<T> (calls that give one value). Nothing but
// std::bad_alloc is thrown across the core's interface (the tools' main and the
// web page's entry points catch it); the tools print failure_text as "file:
// cause" after their own name, the web page hands it to its script.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string what;   // the file or the thing that failed ("holiday.jpg", "--seconds"); may be empty
    std::string cause;  // why, in words ("no such file")
};

// "what: cause", or the cause alone when nothing is named.
std::string failure_text(const Failure& failure);

// Success, or the failure. No conversion to bool: ok() says which, so that an
// old "the problem, if any" test cannot be read the wrong way round.
class [[nodiscard]] Status {
public:
    Status() = default;  // success
    Status(Failure failure) : failure_(std::move(failure)) {}
    bool ok() const { return !failure_.has_value(); }
    const Failure& failure() const { return *failure_; }  // only when !ok()
    std::string text() const { return ok() ? std::string() : failure_text(*failure_); }

private:
    std::optional<Failure> failure_;
};

// A value, or the failure that left none.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}
    bool ok() const { return held_.index() == 0; }
    // Only when ok(); anything else is a fault of the caller's, caught by std::get.
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    const Failure& failure() const { return std::get<1>(held_); }  // only when !ok()
    Status status() const { return ok() ? Status() : Status(failure()); }
    std::string text() const { return ok() ? std::string() : failure_text(failure()); }

private:
    std::variant<T, Failure> held_;
};

// The failure told under a new name: "SLIDES.DSK" over "too many files" gives
// "SLIDES.DSK: too many files", and a failure naming another thing keeps that
// name in its cause ("photo.jpg" over "P.SC7: no space" gives "photo.jpg:
// P.SC7: no space"); one that already names `what` stays as it is.
Failure failure_under(std::string what, const Failure& failure);
