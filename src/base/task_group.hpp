#pragma once
// A group of tasks that run together: each on a thread of its own, all
// started before any is awaited, their results gathered in the order given,
// so that the outcome never depends on which task finishes first.

#include <exception>
#include <functional>
#include <future>
#include <vector>

namespace velk::task_group {

// Runs the tasks concurrently and returns the results of those that
// returned, in the order of `tasks`. A task that throws, or whose thread
// cannot be started, contributes nothing: `failed` receives its exception on
// the calling thread, in the same order.
template <class T>
std::vector<T> gather(const std::vector<std::function<T()>>& tasks,
                      const std::function<void(std::exception_ptr)>& failed) {
    std::vector<std::future<T>> started;
    started.reserve(tasks.size());
    for (const auto& task : tasks) {
        try {
            started.push_back(std::async(std::launch::async, task));
        } catch (...) {
            std::promise<T> not_started;
            not_started.set_exception(std::current_exception());
            started.push_back(not_started.get_future());
        }
    }
    std::vector<T> results;
    for (auto& task : started) {
        try {
            results.push_back(task.get());
        } catch (...) {
            failed(std::current_exception());
        }
    }
    return results;
}

}  // namespace velk::task_group
