#pragma once
// Builds the application configuration on a thread of its own with an 8 MiB stack, as start-up
// requires, and hands the value back. A fault while building becomes an error text: start-up
// prints it and ends with exit code 101.
#include "common/result.h"

#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <pthread.h>
#include <string>

namespace vantor::app {

inline constexpr int kConfigFaultExitCode = 101;
inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

template <class T>
Result<T> build_on_config_thread(std::function<T()> build) {
  struct Job {
    std::function<T()> build;
    std::optional<T> value;
    std::string fault;
  } job{std::move(build), std::nullopt, {}};
  auto body = [](void* data) -> void* {
    auto* j = static_cast<Job*>(data);
    try {
      j->value.emplace(j->build());
    } catch (const std::exception& e) {
      j->fault = e.what();
    } catch (...) {
      j->fault = "unknown fault";
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) return fail("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
  pthread_setname_np(thread, "generated-ctx");
  pthread_join(thread, nullptr);
  if (!job.value) return fail("generated context panicked during creation: " + job.fault);
  return std::move(*job.value);
}

}  // namespace vantor::app
