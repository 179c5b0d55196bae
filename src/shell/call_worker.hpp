#pragma once
// Runs calls on a thread of their own, one after another in the order they came. The transport that
// submits them (the window's main loop, browser mode's I/O thread) stays free to do its other work
// while a command runs, and commands still never overlap.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "shell/window.hpp"

namespace lumivane::shell {

class CallWorker {
public:
    /// Receives a call's answer on the worker thread; it hands the answer on to its own thread.
    using Done = std::move_only_function<void(Reply)>;

    explicit CallWorker(const Launch& launch);
    /// Lets the call under way finish and drops the ones still waiting, unanswered.
    ~CallWorker();
    CallWorker(const CallWorker&) = delete;
    CallWorker& operator=(const CallWorker&) = delete;

    /// Queues one call behind those already waiting.
    void submit(std::string name, Payload payload, Done done);

private:
    struct Job {
        std::string name;
        Payload payload;
        Done done;
    };

    void run();

    const Launch& m_launch;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once everything above is ready
};

} // namespace lumivane::shell
