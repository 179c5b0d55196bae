/*
 * Queues calls under one mutex and runs them on a single thread, which takes them from the front
 * and holds no lock while a command runs.
 */
#include "shell/call_worker.hpp"

#include "shell/call.hpp"

namespace lumivane::shell {

CallWorker::CallWorker(const Launch& launch) : m_launch(launch), m_thread([this] { run(); }) {}

CallWorker::~CallWorker() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_one();
    m_thread.join();
    // `dropped` goes here, on the owner's thread, with whatever its callbacks hold.
}

void CallWorker::submit(std::string name, Payload payload, Done done) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(name), std::move(payload), std::move(done)});
    }
    m_wake.notify_one();
}

void CallWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Tested before the queue is touched, so a stop wins over jobs still waiting.
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job.done(answer_call(m_launch, job.name, job.payload));
    }
}

} // namespace lumivane::shell
