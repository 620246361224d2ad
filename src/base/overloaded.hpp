#pragma once
// One visitor out of several lambdas. Visiting a variant with it and no
// catch-all lambda does not compile until every alternative is handled.

namespace velk {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace velk
