// The commands that the page can call. Each area registers its own, a line for each:
//
//   commands.add("runtime_engine_wheel", {"deltaY"}, &EngineHandle::send_wheel);
//
// A handler is a method of a managed state, a function or a lambda, with one key for each
// parameter. A parameter of type T& is a managed state; any other is read from the payload, and may
// be missing when it is a std::optional. The handler returns nothing, a value or a Result, written
// as JSON.
//
// The table is filled during start-up; the host's command thread then dispatches.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/handler.h"
#include "base/task_pool.h"

namespace murel {

class CommandTable {
 public:
  using Keys = std::vector<std::string_view>;

  explicit CommandTable(const StateRegistry& states);
  ~CommandTable();

  // Runs at once on the dispatching thread, so in the page's order. It must never wait on a device,
  // a peer, a child process or the network, nor for a lock that is held during such a wait.
  template <class Handler>
  void add(std::string_view name, Keys keys, Handler handler) {
    insert(name, nullptr, std::move(keys), handler);
  }

  // Runs on a worker, at the same time as any other command.
  template <class Handler>
  void add_task(std::string_view name, Keys keys, Handler handler) {
    insert(name, &tasks_, std::move(keys), handler);
  }

  // Runs on the lane's own thread: in the page's order among that lane's commands, and holding up
  // no other. For commands that can wait and must not overtake each other, such as start and stop.
  template <class Handler>
  void add_in_lane(std::string_view lane, std::string_view name, Keys keys, Handler handler) {
    insert(name, &lane_named(lane, 1), std::move(keys), handler);
  }

  // Runs on a worker of the group's own, of which at most `at_once` are at work; further calls wait
  // their turn without a thread. For tasks whose wait a peer can stretch, so that however many
  // there are, they cannot take the workers that all other tasks share.
  template <class Handler>
  void add_task_in_group(std::string_view group, size_t at_once, std::string_view name, Keys keys,
                         Handler handler) {
    insert(name, &lane_named(group, at_once), std::move(keys), handler);
  }

  // Sends exactly one reply, now or later.
  void dispatch(Invocation invocation);
  // Runs `job` on the lane's thread, after the lane's commands dispatched before this call. False
  // when there is no such lane or it is stopping.
  [[nodiscard]] bool post_in_lane(std::string_view lane, std::function<void()> job);
  // Lets the commands in progress end, cutting their waits short after a moment.
  void finish();

  // Each command's name, with the keys that the page passes, in their order.
  std::map<std::string, Keys> argument_keys() const;

 private:
  using Body = std::function<CommandResult(command_detail::ParameterReader&)>;
  struct Command {
    Keys keys;
    Body body;
    TaskPool* workers;
    Keys arguments{};
  };

  template <class Handler>
  void insert(std::string_view name, TaskPool* workers, Keys keys, Handler handler) {
    const Body body = [handler](command_detail::ParameterReader& reader) {
      return command_detail::run_handler(reader, handler);
    };
    insert(name, {std::move(keys), body, workers},
           command_detail::SignatureOf<Handler>::kIsArgument);
  }

  void insert(std::string_view name, Command command, std::span<const bool> is_argument);
  TaskPool& lane_named(std::string_view lane, size_t threads);
  void run(const Command& command, const Invocation& invocation) const;

  const StateRegistry& states_;
  std::map<std::string, Command, std::less<>> commands_;
  std::map<std::string, TaskPool, std::less<>> lanes_;
  TaskPool tasks_;
};

}  // namespace murel
