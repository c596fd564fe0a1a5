#pragma once

// One extra thread that shares jobs with the thread that owns it: the owner hands it one part of
// a job, does the other part itself and waits for both. The thread starts with the first job and
// is joined when the helper is destroyed.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vokora {

class HelperThread {
  public:
    HelperThread() = default;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread();

    // Runs job(0) on the calling thread and job(1) on the helper thread, unless the helper has
    // not started it by the time job(0) returns: then job(1) is not run at all, so the two parts
    // must share their work through a common source that job(0) empties. Returns when both
    // have returned; an exception from either part is rethrown here. If no thread can be
    // started, the caller runs both parts.
    void run(const std::function<void(int part)>& job);

  private:
    void loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;  // the part the helper has still to run
    bool running_ = false;                           // the helper is in job(1)
    bool stop_ = false;
    std::exception_ptr error_;
};

}  // namespace vokora
