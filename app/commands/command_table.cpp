#include "app/commands/command_table.h"

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib"};

// Tasks mostly wait, for the cloud above all, so there may be many more of them than cores.
constexpr size_t kMaxTaskThreads = 128;
constexpr Duration kGraceAtExit = 200ms;

}  // namespace

CommandTable::CommandTable(const StateRegistry& states)
    : states_(states), tasks_("murel-command", kMaxTaskThreads) {}

CommandTable::~CommandTable() = default;

void CommandTable::insert(std::string_view name, Command command,
                          std::span<const bool> is_argument) {
  if (command.keys.size() != is_argument.size()) {
    fatal(fmt::format("command {} needs one key for each parameter", name));
  }
  for (size_t i = 0; i < is_argument.size(); ++i) {
    if (is_argument[i]) {
      command.arguments.push_back(command.keys[i]);
    }
  }
  if (!commands_.emplace(name, std::move(command)).second) {
    fatal(fmt::format("command {} is registered twice", name));
  }
}

TaskPool& CommandTable::lane_named(std::string_view lane, size_t threads) {
  return lanes_.try_emplace(std::string(lane), fmt::format("murel-{}-lane", lane), threads)
      .first->second;
}

void CommandTable::dispatch(Invocation invocation) {
  const auto found = commands_.find(invocation.command);
  if (found == commands_.end()) {
    invocation.reply(fail(Json(fmt::format("Command {} not found", invocation.command))));
    return;
  }
  const Command& command = found->second;
  if (command.workers == nullptr) {
    run(command, invocation);
    return;
  }
  const auto call = std::make_shared<Invocation>(std::move(invocation));
  if (!command.workers->post([this, &command, call] { run(command, *call); })) {
    call->reply(fail(Json("internal_error")));
  }
}

bool CommandTable::post_in_lane(std::string_view lane, std::function<void()> job) {
  const auto found = lanes_.find(lane);
  return found != lanes_.end() && found->second.post(std::move(job));
}

void CommandTable::run(const Command& command, const Invocation& invocation) const {
  command_detail::ParameterReader reader(invocation, states_, command.keys);
  CommandResult result;
  if (const Result<> ran = catch_faults([&] { result = command.body(reader); }); !ran) {
    kLog.error("command ended by a fault command={} e={}", invocation.command, ran.error());
    result = fail(Json("internal_error"));
  }
  invocation.reply(result);
}

void CommandTable::finish() {
  std::vector<TaskPool*> pools{&tasks_};
  for (auto& [name, lane] : lanes_) {
    pools.push_back(&lane);
  }
  const Instant deadline = deadline_after(kGraceAtExit);
  for (TaskPool* const pool : pools) {
    pool->wait_idle(deadline);
  }
  // All at once: one command may be waiting for a lock that another holds.
  std::ranges::for_each(pools, &TaskPool::request_stop);
  std::ranges::for_each(pools, &TaskPool::stop_and_join);
}

std::map<std::string, CommandTable::Keys> CommandTable::argument_keys() const {
  std::map<std::string, Keys> all;
  for (const auto& [name, command] : commands_) {
    all.emplace(name, command.arguments);
  }
  return all;
}

}  // namespace murel
