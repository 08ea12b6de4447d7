/*
 * Runs posted jobs one after another on a single thread and lets other threads wait for room, for
 * an empty queue or for the end. The queue, the held paths and the flags are shared under mutex_,
 * which is given up while a job runs. A poster rings the stage only if it sleeps, and wake-ups
 * held by a thread are rung before that thread waits, as otherwise two threads could wait for each
 * other.
 */
#include "transfer/responder/kivdtr_writer_stage.h"

#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "foundation/rt/luzo_worker_stop.h"

namespace _kiv::driver::transfer::responder {

KivdtrWriterStage::~KivdtrWriterStage() { stop(); }

void KivdtrWriterStage::start() {
    if (thread_.joinable()) {
        return;
    }
    {
        // Cleared before the thread exists, so a stage started again after a stop does not end at
        // once.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { _run(); });
}

void KivdtrWriterStage::post(Job job, const std::string& path) {
    bool wake = false;
    {
        // The writer and the stage meet on this lock for every file: a short spin first.
        std::unique_lock<std::mutex> lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
        if (jobs_.size() >= CAPACITY_) {
            // Its wake-up may be among those this thread holds.
            lock.unlock();
            ::luzo::_rt::LuzoWakeBatch::ringHeld();
            lock.lock();
            // Checked again after each wait, since a condition variable can wake without cause.
            while (jobs_.size() >= CAPACITY_) {
                full_ = true;
                room_.wait(lock);
            }
        }
        jobs_.emplace_back(std::move(job), path);
        if (!path.empty()) {
            paths_.insert(path);
        }
        wake = sleeping_;
    }
    if (wake && !::luzo::_rt::LuzoWakeBatch::hold(this, &KivdtrWriterStage::_ring)) {
        _ring(this);
    }
}

void KivdtrWriterStage::_ring(void* self) {
    auto* stage = static_cast<KivdtrWriterStage*>(self);
    bool sleeping = false;
    {
        ::luzo::_rt::LuzoBriefLock lock(stage->mutex_);
        sleeping = stage->sleeping_;
    }
    // A held wake-up may ring late; by then the stage can be awake and needs none.
    if (sleeping) {
        stage->work_.notify_one();
    }
}

void KivdtrWriterStage::drain() {
    // A wake-up of the stage may be among those this thread holds.
    ::luzo::_rt::LuzoWakeBatch::ringHeld();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
        return;
    }
    // busy_ covers the job already taken off the queue but still running.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void KivdtrWriterStage::stop() { ::luzo::_rt::luzoStopWorker(mutex_, stopping_, work_, thread_); }

bool KivdtrWriterStage::holds(const std::string& path) const {
    ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return paths_.find(path) != paths_.end();
}

void KivdtrWriterStage::_run() {
    // The answers of a burst wake the session's sender once.
    ::luzo::_rt::LuzoWakeBatch::Scope batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (jobs_.empty()) {
            idle_.notify_all();
            // Looked at only once the queue is empty, so a stop still runs what was posted.
            if (stopping_) {
                return;
            }
            lock.unlock();
            ::luzo::_rt::LuzoWakeBatch::ringHeld();
            lock.lock();
            // A post made while the lock was open saw sleeping_ false and rang nobody; without
            // this check the stage would sleep on that job.
            if (!jobs_.empty() || stopping_) {
                continue;
            }
            sleeping_ = true;
            work_.wait(lock);
            sleeping_ = false;
            continue;
        }
        std::pair<Job, std::string> item = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        if (full_) {
            full_ = false;
            room_.notify_one();
        }
        lock.unlock();
        item.first();
        lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
        busy_ = false;
        if (!item.second.empty()) {
            // Erases one occurrence only: a path posted twice stays held until its second job has
            // run.
            const auto found = paths_.find(item.second);
            if (found != paths_.end()) {
                paths_.erase(found);
            }
        }
    }
}

}  // namespace _kiv::driver::transfer::responder
