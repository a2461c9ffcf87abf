#pragma once
// What a subsystem needs to reach the pages and the main thread. The shell provides the real
// functions; tests pass recording fakes. Both are callable from any thread.
#include <boost/json/value.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace vantor {

// Sends an event with a JSON payload to every window. Delivery failures are dropped.
using EmitToAll = std::function<void(std::string_view event, const boost::json::value& payload)>;

// Sends an event to the one window with this label. Delivery failures are dropped.
using EmitTo =
    std::function<void(std::string_view label, std::string_view event, const boost::json::value& payload)>;

// Posts a one-shot task to the main (GTK) thread. Answers false when the task could not be posted
// (the loop is gone); the task then never runs.
using PostToMain = std::function<bool(std::function<void()>)>;

}  // namespace vantor
