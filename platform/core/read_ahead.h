// Reading done ahead on a few threads of its own, for a drive that a walk
// tells which directories it will ask for next: each piece of work is
// handed over by a key, done on a thread, and taken by the key when the
// drive needs it (waiting while it is being done). The work touches nothing
// but the host and what its job holds; what went wrong ahead is done again
// when asked for, so that it fails as it would have. At most Limit pieces
// are waiting, being done or done and not yet taken; more are not taken on.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// Job is what a piece of work needs; Result what it gives; Do(job, result)
// does it, true when it went right.
template <typename Job, typename Result, bool (*Do)(const Job&, Result&)>
class ReadAhead {
 public:
  static constexpr std::size_t Limit = 128;
  static constexpr unsigned MostThreads = 4;

  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }

  // True when a piece of work can be handed over now.
  bool HasRoom() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return places_.size() < Limit;
  }
  // Hands job over as key's, unless key has one or there is no room.
  void Add(std::uint32_t key, Job job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (noThreads_ || places_.count(key) != 0 || places_.size() >= Limit)
        return;
      StartThreads();
      if (noThreads_)
        return;
      places_[key].Work = std::move(job);
      waiting_.push_back(key);
      if (idle_ == 0)
        return;  // every thread is at work, and takes it up after
    }
    wake_.notify_one();
  }
  // What was done for key, waiting while it is being done; nothing when
  // nothing was handed over, it is still waiting (it is then left to the
  // caller) or it went wrong.
  std::optional<Result> Take(std::uint32_t key) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = places_.find(key);
    if (found == places_.end())
      return std::nullopt;
    if (found->second.State == PlaceState::Doing)
      done_.wait(lock, [&] { return places_.at(key).State != PlaceState::Doing; });
    Place& place = places_.at(key);
    std::optional<Result> result;
    if (place.State == PlaceState::Done)
      result = std::move(place.Outcome);
    places_.erase(key);
    return result;
  }

 private:
  enum class PlaceState { Waiting, Doing, Done, Failed };
  struct Place {
    PlaceState State = PlaceState::Waiting;
    Job Work{};
    Result Outcome{};
  };

  // The threads block every signal, so that the interrupt and the
  // terminal's signals reach the program's own thread as before.
  void StartThreads() {
    if (!threads_.empty())
      return;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1U, MostThreads);
    try {
      for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The host gives no more threads: those there are do the work, and
      // with none the work is left to whoever asks for it.
      noThreads_ = threads_.empty();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      --idle_;
      if (stopping_)
        return;
      const std::uint32_t key = waiting_.front();
      waiting_.pop_front();
      const auto found = places_.find(key);
      if (found == places_.end() || found->second.State != PlaceState::Waiting)
        continue;  // taken meanwhile
      found->second.State = PlaceState::Doing;
      Job job = std::move(found->second.Work);
      lock.unlock();
      Result result{};
      const bool done = Do(job, result);
      job = Job{};
      lock.lock();
      Place& place = places_.at(key);
      place.State = done ? PlaceState::Done : PlaceState::Failed;
      place.Outcome = std::move(result);
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // work to do, or the end
  std::condition_variable done_;  // a piece of work done
  std::unordered_map<std::uint32_t, Place> places_;
  std::deque<std::uint32_t> waiting_;  // in the order handed over
  bool stopping_ = false;
  unsigned idle_ = 0;       // threads waiting for work
  bool noThreads_ = false;  // the host gave none
  std::vector<std::thread> threads_;
};

}  // namespace stashfix::core
