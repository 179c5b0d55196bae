#include "shell/call_worker.hpp"

#include <memory>

#include <glib.h>

#include "shell/call.hpp"

namespace lumivane::shell {

namespace {

struct Delivery {
    CallWorker::Done done;
    Reply reply;
};

gboolean deliver(gpointer data) {
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    delivery->done(std::move(delivery->reply));
    return G_SOURCE_REMOVE;
}

} // namespace

CallWorker::CallWorker(const Launch& launch) : m_launch(launch), m_thread([this] { run(); }) {}

CallWorker::~CallWorker() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_one();
    m_thread.join();
    // `dropped` goes here, on the main thread, with whatever its callbacks hold. An answer of the last
    // call that is still on its way to the main loop is never delivered: the loop has ended.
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
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Reply reply = answer_call(m_launch, job.name, job.payload);
        g_main_context_invoke(nullptr, deliver, new Delivery{std::move(job.done), std::move(reply)});
    }
}

} // namespace lumivane::shell
