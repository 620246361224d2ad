// Runs one prompt (or a spinner scene) on the real terminal for the tests
// that drive it under tmux. The outcome goes to the result file, written
// whole at the end: "answer: …" or "error: …"; the exit status is 1 after an
// error, as velk's own.
//
//   ui_driver RESULT confirm PROMPT yes|no
//   ui_driver RESULT select PROMPT START ITEM...
//   ui_driver RESULT fuzzy PROMPT ITEM...
//   ui_driver RESULT multi PROMPT MASK ITEM...      (MASK: "101" preselects 1st and 3rd)
//   ui_driver RESULT text PROMPT [default=D] [allow-empty]
//   ui_driver RESULT hidden PROMPT
//   ui_driver RESULT spinners

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/prompt.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

std::string join(const std::vector<std::size_t>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
    return out;
}

std::string run(const std::string& kind, const std::vector<std::string>& args) {
    ui::Prompter& p = ui::terminal_prompter();
    if (kind == "confirm") return p.confirm(args.at(0), args.at(1) == "yes") ? "yes" : "no";
    if (kind == "select") {
        std::vector<std::string> items(args.begin() + 2, args.end());
        return std::to_string(p.select(args.at(0), items, std::stoul(args.at(1))));
    }
    if (kind == "fuzzy") {
        std::vector<std::string> items(args.begin() + 1, args.end());
        auto chosen = p.fuzzy_select(args.at(0), items);
        return chosen ? std::to_string(*chosen) : "none";
    }
    if (kind == "multi") {
        std::vector<std::string> items(args.begin() + 2, args.end());
        std::vector<bool> pre;
        for (char c : args.at(1)) pre.push_back(c == '1');
        return join(p.multi_select(args.at(0), items, pre));
    }
    if (kind == "text") {
        ui::TextPrompt prompt{args.at(0), std::nullopt, false};
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i].starts_with("default=")) prompt.default_value = args[i].substr(8);
            if (args[i] == "allow-empty") prompt.allow_empty = true;
        }
        return "[" + p.text(prompt) + "]";
    }
    if (kind == "hidden") return "[" + p.hidden(args.at(0)) + "]";
    if (kind == "spinners") {
        ui::println("before");
        auto outer = ui::ProgressBar::spinner("outer work");
        std::this_thread::sleep_for(300ms);
        ui::println("line above");
        {
            auto inner = ui::ProgressBar::spinner("inner work", 90ms);
            std::this_thread::sleep_for(300ms);
            inner.finish_and_clear();
        }
        auto bar = ui::ProgressBar::bar(3, "  {spinner:.yellow} [{elapsed_precise}] [{bar:32.yellow/blue}] {pos}/{len} {msg}");
        for (const char* id : {"git", "node", "rust"}) {
            bar.set_message(id);
            std::this_thread::sleep_for(100ms);
            bar.inc();
        }
        bar.finish_and_clear();
        outer.abandon();
        ui::println("after");
        return "done";
    }
    throw Error("unknown kind " + kind);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string result_path = argv[1];
    std::string kind = argv[2];
    std::vector<std::string> args(argv + 3, argv + argc);
    std::string outcome;
    int status = 0;
    try {
        outcome = "answer: " + run(kind, args);
        std::cout << outcome << std::endl;
    } catch (const std::exception& e) {
        outcome = std::string("error: ") + e.what();
        std::cerr << "Error: " << e.what() << std::endl;
        status = 1;
    }
    std::string tmp = result_path + ".tmp";
    std::ofstream(tmp) << outcome << "\n";
    std::rename(tmp.c_str(), result_path.c_str());
    return status;
}
