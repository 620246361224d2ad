// Tasks started together and gathered in the order given.
#include "base/task_group.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velk::task_group {
namespace {

// Five tasks cover the cases. Two succeed out of order, one throws a std::exception, one succeeds,
// and one throws an int. The results must follow task order, and failures leave no gap in them.
TEST(TaskGroup, GathersResultsInOrderAndHandsOverEachFailure) {
    // The second task releases the first through this promise. If the tasks ran one after another
    // in order, the first would wait forever.
    std::promise<void> second_done;
    std::shared_future<void> second_finished = second_done.get_future().share();
    const std::vector<std::function<std::string()>> tasks = {
        // The first waits for the second, so it finishes after it.
        [second_finished] {
            second_finished.wait();
            return std::string("first");
        },
        [&second_done] {
            second_done.set_value();
            return std::string("second");
        },
        []() -> std::string { throw std::runtime_error("third failed"); },
        [] { return std::string("fourth"); },
        []() -> std::string { throw 7; },
    };
    std::vector<std::string> failures;
    // The handler gets each failure as an exception_ptr, and rethrowing is the only way to look
    // inside it. Failures arrive in task order, so the message comes before the placeholder.
    auto results = gather(tasks, [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failures.push_back(e.what());
        } catch (...) {
            // This catches the `throw 7` task, whose exception derives from nothing.
            failures.push_back("not an exception");
        }
    });
    EXPECT_EQ(results, (std::vector<std::string>{"first", "second", "fourth"}));
    EXPECT_EQ(failures, (std::vector<std::string>{"third failed", "not an exception"}));
}

}  // namespace
}  // namespace velk::task_group
