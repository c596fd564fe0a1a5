#include "analysis/helper_thread.h"

#include <system_error>
#include <utility>

namespace vokora {

HelperThread::~HelperThread() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void HelperThread::run(const std::function<void(int part)>& job) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            job(0);
            job(1);
            return;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        error_ = nullptr;
    }
    wake_.notify_one();
    std::exception_ptr own;
    try {
        job(0);
    } catch (...) {
        own = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    // A helper that has not started yet (a busy machine) is not waited for: its part is taken
    // back. One that has started refers to the caller's objects: it is waited for, even when
    // job(0) threw.
    job_ = nullptr;
    finished_.wait(lock, [this] { return !running_; });
    if (own) std::rethrow_exception(own);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HelperThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
        if (stop_) return;
        const std::function<void(int)>* job = std::exchange(job_, nullptr);
        running_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)(1);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        running_ = false;
        error_ = error;
        finished_.notify_one();
    }
}

}  // namespace vokora
