// SPDX-License-Identifier: LGPL-2.1-or-later
#include "hid/report_writer.h"

#include <span>
#include <utility>

namespace hid::detail {

ReportWriter::~ReportWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (job_) job_->abandoned = true;
    }
    jobPosted_.notify_all();
    if (thread_.joinable()) thread_.join();
}

ReportWriter::Outcome ReportWriter::write(std::shared_ptr<Node> node,
                                          std::vector<std::uint8_t> reports,
                                          std::size_t reportLength, std::chrono::milliseconds limit)
{
    if (reportLength == 0 || reports.empty()) return {Status::Written, 0};
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });

    // The writer is busy with an earlier message: wait while that one makes progress.
    while (job_) {
        const auto until = job_->progress + limit;
        if (Clock::now() >= until) return {Status::TimedOut, 0};
        jobEnded_.wait_until(lock, until);
    }

    auto job = std::make_shared<Job>();
    job->node = std::move(node);
    job->bytes = std::move(reports);
    job->length = reportLength;
    job->progress = Clock::now();
    job_ = job;
    posted_.fetch_add(1, std::memory_order_release);
    jobPosted_.notify_one();

    lock.unlock();
    for (const auto end = Clock::now() + callerSpin;
         !job->done.load(std::memory_order_acquire) && Clock::now() < end;)
        std::this_thread::yield();
    lock.lock();

    const std::size_t count = job->bytes.size() / reportLength;
    for (;;) {
        if (job->finished) {
            if (job->failed) return {Status::Failed, job->written};
            return {job->written == count ? Status::Written : Status::Failed, job->written};
        }
        const auto until = job->progress + limit;
        if (Clock::now() >= until) {
            job->abandoned = true;
            return {Status::TimedOut, job->written};
        }
        jobEnded_.wait_until(lock, until);
    }
}

void ReportWriter::run()
{
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;
    for (;;) {
        if (!stopping_ && !job_) {
            lock.unlock();
            for (const auto end = Clock::now() + writerSpin;
                 posted_.load(std::memory_order_acquire) == seen && Clock::now() < end;)
                std::this_thread::yield();
            lock.lock();
        }
        jobPosted_.wait(lock, [this] { return stopping_ || (job_ && !job_->finished); });
        seen = posted_.load(std::memory_order_relaxed);
        if (!job_) return;  // stopping, nothing under way
        const auto job = job_;
        const std::size_t count = job->bytes.size() / job->length;
        while (job->written < count && !job->abandoned) {
            const std::span report(job->bytes.data() + job->written * job->length, job->length);
            lock.unlock();
            const bool ok = job->node->writeReport(report);
            lock.lock();
            if (!ok) {
                job->failed = true;
                break;
            }
            ++job->written;
            job->progress = Clock::now();
        }
        job->finished = true;
        job->done.store(true, std::memory_order_release);
        job_.reset();
        jobEnded_.notify_all();
        if (stopping_) return;
    }
}

}  // namespace hid::detail
